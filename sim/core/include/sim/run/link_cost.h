#pragma once
// What the serial link costs, from the pin changes of a run.
//
// Per bit: the instructions and cycles from one rising edge of the shift clock to the next within a
// frame (no latch, blank or mode change between them), filed under the bit the drivers take at the
// second edge, the data line's level then. Per frame: the cycles from its first rising edge to the
// start of its latch sequence (the first latch, blank or mode change after it).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/run/run_records.h"

namespace sim {

class LinkCost {
 public:
  // How many bit periods took `value` instructions or cycles.
  struct Tally {
    std::uint64_t value;
    std::uint64_t bits;
  };
  struct BitCost {
    std::vector<Tally> instructions;  // ascending by value
    std::vector<Tally> cycles;
    std::uint64_t bits() const;
    // The most common value (the smaller one on a tie); none before the first bit period.
    std::optional<std::uint64_t> usual_instructions() const;
    std::optional<std::uint64_t> usual_cycles() const;
  };
  struct FrameSpan {
    std::uint64_t bits;    // rising edges
    std::uint64_t cycles;  // first rising edge to the latch sequence
  };

  void on_pin_change(const PinChange& change) {
    on_line(change.line, change.level, change.cycle, change.instructions);
  }
  // A line changed to `level` by the instruction retired as the `instructions`th, at `cycle`. The
  // shift clock first: most changes are its edges.
  void on_line(chain::Line line, bool level, std::uint64_t cycle, std::uint64_t instructions) {
    if (line == chain::Line::kShiftClock) [[likely]] {
      if (level) shift_clock_rose({instructions, cycle});
      return;
    }
    on_other_line(line, level, cycle);
  }

  // Rising edges of the shift clock, every one of them (the 16-channel link's extra pulse too).
  std::uint64_t bits_shifted() const { return state_.bits_shifted; }
  const BitCost& cost(bool bit) const { return state_.cost[bit ? 1 : 0]; }
  // The last grayscale frame sent (mode line low, or no mode line).
  const std::optional<FrameSpan>& grayscale_frame() const { return state_.grayscale_frame; }

  struct Edge {
    std::uint64_t instructions;
    std::uint64_t cycle;
  };
  // A tally list's value counted last and where it stands (once one is): most bit periods cost
  // what the one before did.
  struct Last {
    std::uint64_t value = 0;
    std::size_t index = 0;
    bool counted = false;
  };
  // The tallies and the edges the next pin change is measured from.
  struct State {
    std::uint64_t bits_shifted = 0;
    std::array<BitCost, 2> cost;
    std::array<std::array<Last, 2>, 2> last{};  // per bit: of its instructions, of its cycles
    bool data = false;
    bool mode = false;
    // The frame being shifted: its rising edges, and the first and the last of them (while any).
    std::uint64_t frame_edges = 0;
    Edge first_edge{};
    Edge previous_edge{};
    std::optional<FrameSpan> grayscale_frame;
  };
  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  // Inline: a third of the port stores are a rising shift-clock edge.
  void shift_clock_rose(const Edge& edge) {
    ++state_.bits_shifted;
    if (state_.frame_edges != 0) {
      const int bit = state_.data ? 1 : 0;
      auto& cost = state_.cost[bit];
      count(cost.instructions, state_.last[bit][0], edge.instructions - state_.previous_edge.instructions);
      count(cost.cycles, state_.last[bit][1], edge.cycle - state_.previous_edge.cycle);
    } else {
      state_.first_edge = edge;
    }
    state_.previous_edge = edge;
    ++state_.frame_edges;
  }
  void on_other_line(chain::Line line, bool level, std::uint64_t cycle);
  void end_frame(std::uint64_t cycle);
  static void count(std::vector<Tally>& tallies, Last& last, std::uint64_t value) {
    if (value == last.value && last.counted) [[likely]] {
      ++tallies[last.index].bits;
      return;
    }
    count_other(tallies, last, value);
  }
  static void count_other(std::vector<Tally>& tallies, Last& last, std::uint64_t value);

  State state_;
};

}  // namespace sim
