#include "sim/run/link_cost.h"

#include <algorithm>

namespace sim {

namespace {

std::optional<std::uint64_t> most_common(const std::vector<LinkCost::Tally>& tallies) {
  const auto it = std::max_element(tallies.begin(), tallies.end(),
                                   [](const auto& a, const auto& b) { return a.bits < b.bits; });
  if (it == tallies.end()) return std::nullopt;
  return it->value;
}

}  // namespace

std::uint64_t LinkCost::BitCost::bits() const {
  std::uint64_t n = 0;
  for (const auto& t : instructions) n += t.bits;
  return n;
}

std::optional<std::uint64_t> LinkCost::BitCost::usual_instructions() const {
  return most_common(instructions);
}
std::optional<std::uint64_t> LinkCost::BitCost::usual_cycles() const { return most_common(cycles); }

// A value other than the one counted last: found by its order, or added in it.
[[gnu::noinline]] void LinkCost::count_other(std::vector<Tally>& tallies, Last& last,
                                             std::uint64_t value) {
  auto it = std::lower_bound(tallies.begin(), tallies.end(), value,
                             [](const Tally& t, std::uint64_t v) { return t.value < v; });
  if (it == tallies.end() || it->value != value) it = tallies.insert(it, {value, 0});
  ++it->bits;
  last = {value, static_cast<std::size_t>(it - tallies.begin()), true};
}

// The data line's level, or the end of a frame.
void LinkCost::on_other_line(chain::Line line, bool level, std::uint64_t cycle) {
  switch (line) {
    case chain::Line::kData:
      state_.data = level;
      return;
    case chain::Line::kShiftClock:
      return;
    case chain::Line::kLatch:
    case chain::Line::kBlank:
      end_frame(cycle);
      return;
    case chain::Line::kMode:
      end_frame(cycle);
      state_.mode = level;
      return;
  }
}

// A lone edge (the extra pulse after a 16-channel grayscale latch) is no frame.
void LinkCost::end_frame(std::uint64_t cycle) {
  if (state_.frame_edges > 1 && !state_.mode)
    state_.grayscale_frame = FrameSpan{state_.frame_edges, cycle - state_.first_edge.cycle};
  state_.frame_edges = 0;
}

}  // namespace sim
