/*
 * Feeds a simulator's pin changes straight into a VcdWriter, on whichever thread calls the
 * listener. The constructor numbers the used lines, writes the header and registers the listener,
 * which translates line to wire and cycle to nanoseconds.
 */
#include "vcd/pin_dump.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vcd {
namespace {

// Rounds to the nearest nanosecond: 62.6 ns becomes 63, where a plain cast would give 62.
std::uint64_t nanoseconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e9)); }

}  // namespace

PinDump::PinDump(sim::Simulator& simulator, std::ostream& out) : simulator_(simulator) {
  std::vector<std::string> names;
  std::array<int, chain::kLineCount> wire_of{};
  wire_of.fill(-1);
  for (int l = 0; l < chain::kLineCount; ++l) {
    if (!simulator.board().lines[static_cast<std::size_t>(l)]) continue;
    wire_of[static_cast<std::size_t>(l)] = static_cast<int>(names.size());
    names.emplace_back(sim::line_name(static_cast<chain::Line>(l)));
  }
  writer_ = std::make_unique<VcdWriter>(out, names, "board");
  for (int w : wire_of)
    if (w >= 0) writer_->change(0, static_cast<std::size_t>(w), false);
  simulator.add_pin_listener([this, wire_of](const sim::PinChange& c) {
    const int w = wire_of[static_cast<std::size_t>(c.line)];
    if (w >= 0) writer_->change(nanoseconds(simulator_.seconds_at(c.cycle)), static_cast<std::size_t>(w), c.level);
  });
}

std::uint64_t PinDump::finish() {
  const std::uint64_t end = nanoseconds(simulator_.seconds());
  writer_->finish(end);
  return end;
}

}  // namespace vcd
