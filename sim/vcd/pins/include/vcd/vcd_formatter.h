#pragma once
// The value change dump as an edge formatter: the recorder's edges through a VcdWriter.
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "edges/edge_formatter.h"
#include "vcd/vcd_writer.h"

namespace vcd {

class VcdFormatter final : public edges::EdgeFormatter {
 public:
  // Writes the header at once (VcdWriter's rules for the names), in the module "board".
  VcdFormatter(std::ostream& out, std::vector<std::string> wire_names)
      : writer_(out, std::move(wire_names), "board") {}

  void write(std::span<const edges::Edge> edges) override {
    for (const edges::Edge& e : edges) writer_.change(e.time_ns, e.wire, e.level);
  }
  void finish(std::uint64_t end_time_ns) override { writer_.finish(end_time_ns); }

 private:
  VcdWriter writer_;
};

}  // namespace vcd
