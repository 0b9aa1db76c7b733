#pragma once
// The debugger's way into the past. The run is deterministic: the board at any earlier instruction
// is the board from reset run on to it. A replay board of its own (no listeners, so the outputs
// never see history twice) does that running; on its way it saves snapshots every so many
// simulated cycles, kept within a memory bound, and later trips start from the nearest one. The
// snapshot at reset is always kept: the history reaches back to it.
//
// What the debugger wrote into the live board (registers, memory) is part of the run: each write
// is recorded with the instruction count it was made at and made again, at that count, on every
// replay that passes it, so that the past shown is the past that happened.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace sim {

class History {
 public:
  static constexpr std::size_t kDefaultBytes = std::size_t{64} << 20;
  static constexpr std::uint64_t kSnapshotCycles = 2'000'000;

  // A board like `live` from reset; at most `bytes` of snapshots.
  History(const Simulator& live, std::size_t bytes);

  // A debugger's write into the live board, made when it had retired `instructions`.
  struct Write {
    std::uint64_t instructions;
    int reg;  // a register's number, or -1: memory at `address`
    std::uint32_t address;
    std::vector<std::uint8_t> bytes;  // a register's value as 4 bytes, little-endian
  };

  Simulator& board() { return *board_; }
  // Records a write into the live board; it is made again on every replay that reaches its count.
  // Writes come in the order the live board made them, at counts that do not go down.
  void record(Write write);
  // The board at `instructions` retired, with no stop on the way (breakpoints and watchpoints
  // stay set for what comes next). False when `stop_requested` ended the trip first or the replay
  // stalled (stalled()): the board is then somewhere before.
  bool go_to(std::uint64_t instructions, const std::function<bool()>& stop_requested = {});
  // Forward from where the board is, stopping at a breakpoint or watchpoint before `instructions`
  // (returned); nullopt: it got there.
  std::optional<Stop> forward(std::uint64_t instructions,
                              const std::function<bool()>& stop_requested);
  // The board at the last breakpoint or watchpoint stop before `instructions` (its kind), or at
  // reset when there is none (nullopt). An interrupt leaves it somewhere before (kInterrupted).
  // `stops_key` names the breakpoints and watchpoints set: the stops found in a segment are kept
  // while it stays the same.
  std::optional<Stop> last_stop_before(std::uint64_t instructions, const std::string& stops_key,
                                       const std::function<bool()>& stop_requested);
  std::size_t snapshots() const { return marks_.size(); }
  // The last trip ended because the replay stopped making progress (no instruction and no cycle
  // over several tries): a fault of the replay, told instead of a trip that never ends.
  bool stalled() const { return stalled_; }

 private:
  struct Mark {
    std::uint64_t instructions;
    std::uint64_t cycle;
    Snapshot state;
    std::size_t writes;  // how many of writes_ the state holds
  };
  // The newest mark at or before `instructions`.
  std::size_t mark_before(std::uint64_t instructions) const;
  void restore(std::size_t mark);
  // Runs on to `instructions`, saving marks on the way; stops are returned when `stops`.
  std::optional<Stop> run_to(std::uint64_t instructions, bool stops,
                             const std::function<bool()>& stop_requested);
  void keep_mark();
  // Makes the recorded writes due at the board's count; returns the count of the next one (or
  // none).
  std::optional<std::uint64_t> apply_writes();

  std::unique_ptr<Simulator> board_;
  std::vector<Mark> marks_;
  // The stops a replay found in the segment from a mark (by its instruction count) up to `end`.
  struct Seen {
    std::uint64_t end;
    std::vector<std::uint64_t> stops;  // instruction counts, in order
  };
  std::map<std::uint64_t, Seen> seen_;
  std::string seen_key_;
  std::vector<Write> writes_;
  std::size_t next_write_ = 0;  // the first of writes_ the board does not hold yet
  bool stalled_ = false;
  std::size_t bytes_;
  std::size_t mark_bytes_ = 0;
};

}  // namespace sim
