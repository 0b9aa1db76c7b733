#pragma once
// What an edge recorder hands on: the recorded wires' changes in time order, in blocks, on the
// recorder's own thread. A format of pin edges (the value change dump, or any other) is one
// formatter; several can share one recorder and its thread.
#include <cstdint>
#include <span>

namespace edges {

// Wire `wire` went to `level` at `time_ns`, simulated nanoseconds from the start of the run.
struct Edge {
  std::uint64_t time_ns;
  std::uint32_t wire;
  bool level;

  bool operator==(const Edge&) const = default;
};

class EdgeFormatter {
 public:
  virtual ~EdgeFormatter() = default;
  // The next edges, in time order (a time never less than the one before). Whatever this throws
  // ends this formatter's part: it gets nothing more and the recorder's finish() rethrows it.
  virtual void write(std::span<const Edge> edges) = 0;
  // The recording ends at `end_time_ns` (not before the last edge). Called once, after the last
  // write(), unless the recorder was destroyed without finishing.
  virtual void finish(std::uint64_t end_time_ns) = 0;
};

}  // namespace edges
