#pragma once
// The debugger's way into the past. The run is deterministic: the board at any earlier instruction
// is the board from reset run on to it. A replay board of its own (no listeners, so the outputs
// never see history twice) does that running; on its way it saves snapshots every so many
// simulated cycles, kept within a memory bound, and later trips start from the nearest one. The
// snapshot at reset is always kept: the history reaches back to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/simulator.h"

namespace sim {

class History {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;
  static constexpr std::uint64_t kSnapshotCycles = 2'000'000;

  // A board like `live` from reset; at most `bytes` of snapshots.
  History(const Simulator& live, std::size_t bytes);

  Simulator& board() { return *board_; }
  // The board at `instructions` retired, with no stop on the way (breakpoints and watchpoints
  // stay set for what comes next).
  void go_to(std::uint64_t instructions);
  // Forward from where the board is, stopping at a breakpoint or watchpoint before `instructions`
  // (returned); nullopt: it got there.
  std::optional<Stop> forward(std::uint64_t instructions,
                              const std::function<bool()>& stop_requested);
  // The board at the last breakpoint or watchpoint stop before `instructions` (its kind), or at
  // reset when there is none (nullopt). An interrupt leaves it somewhere before (kInterrupted).
  std::optional<Stop> last_stop_before(std::uint64_t instructions,
                                       const std::function<bool()>& stop_requested);
  std::size_t snapshots() const { return marks_.size(); }

 private:
  struct Mark {
    std::uint64_t instructions;
    std::uint64_t cycle;
    Snapshot state;
  };
  // The newest mark at or before `instructions`.
  std::size_t mark_before(std::uint64_t instructions) const;
  void restore(std::size_t mark);
  // Runs on to `instructions`, saving marks on the way; stops are returned when `stops`.
  std::optional<Stop> run_to(std::uint64_t instructions, bool stops,
                             const std::function<bool()>& stop_requested);
  void keep_mark();

  std::unique_ptr<Simulator> board_;
  std::vector<Mark> marks_;
  std::size_t bytes_;
  std::size_t mark_bytes_ = 0;
};

}  // namespace sim
