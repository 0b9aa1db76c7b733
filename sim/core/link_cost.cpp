/*
 * Turns a stream of pin changes into statistics of what each shifted bit costs in instructions and
 * cycles. The data level is remembered until a rising shift clock samples it; the distance from
 * the previous rising edge is then tallied under that bit's value. A change on the latch, blank or
 * mode line closes the frame and forgets the edges, so the pause between two frames is not counted
 * as a bit. Changes must arrive in time order, since the distances are unsigned differences.
 */
#include "sim/link_cost.h"

#include <algorithm>

#include "sim/run_records.h"

namespace sim {

namespace {

// Most bit periods cost what the one before did: `hint` is the index counted last.
void count(std::vector<LinkCost::Tally>& tallies, std::size_t& hint, std::uint64_t value) {
  // The value is compared as well as the index, so an outdated hint only costs a search.
  if (hint < tallies.size() && tallies[hint].value == value) {
    ++tallies[hint].bits;
    return;
  }
  auto it = std::lower_bound(tallies.begin(), tallies.end(), value,
                             [](const LinkCost::Tally& t, std::uint64_t v) { return t.value < v; });
  // Inserting at the lower bound keeps the tallies sorted by value, which the search above depends
  // on.
  if (it == tallies.end() || it->value != value) it = tallies.insert(it, {value, 0});
  ++it->bits;
  hint = static_cast<std::size_t>(it - tallies.begin());
}

std::optional<std::uint64_t> most_common(const std::vector<LinkCost::Tally>& tallies) {
  // On a tie the first maximum wins, which is the smallest value because the tallies are sorted.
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

void LinkCost::on_pin_change(const PinChange& change) {
  switch (change.line) {
    case chain::Line::kData:
      data_ = change.level;
      return;
    case chain::Line::kShiftClock: {
      if (!change.level) return;
      ++bits_shifted_;
      const Edge edge{change.instructions, change.cycle};
      // The first edge of a frame has nothing to be measured from: edges at cycles 100, 112 and
      // 124 give two tallies of 12, while bits_shifted_ rises by 3.
      if (previous_edge_) {
        const int bit = data_ ? 1 : 0;
        auto& cost = cost_[bit];
        count(cost.instructions, hint_[bit][0], edge.instructions - previous_edge_->instructions);
        count(cost.cycles, hint_[bit][1], edge.cycle - previous_edge_->cycle);
      }
      if (!first_edge_) first_edge_ = edge;
      previous_edge_ = edge;
      ++frame_edges_;
      return;
    }
    case chain::Line::kLatch:
    case chain::Line::kBlank:
      end_frame(change.cycle);
      return;
    case chain::Line::kMode:
      // The frame is closed before mode_ changes, so it is judged by the mode it was shifted in.
      end_frame(change.cycle);
      mode_ = change.level;
      return;
  }
}

// A lone edge (the extra pulse after a 16-channel grayscale latch) is no frame.
void LinkCost::end_frame(std::uint64_t cycle) {
  if (first_edge_ && frame_edges_ > 1 && !mode_)
    grayscale_frame_ = FrameSpan{frame_edges_, cycle - first_edge_->cycle};
  previous_edge_.reset();
  first_edge_.reset();
  frame_edges_ = 0;
}

}  // namespace sim
