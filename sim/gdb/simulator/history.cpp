#include "gdb/history.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint64_t kSliceCycles = 100'000;
// Gaps up to this are covered in single steps.
constexpr std::uint64_t kStepped = 64;

std::size_t bytes_of(const Snapshot& s) {
  std::size_t n = sizeof s;
  for (const auto& region : std::get<Cpu::State>(s).ram) n += region.size();
  return n;
}

}  // namespace

History::History(const Simulator& live, std::size_t bytes)
    : board_(std::make_unique<Simulator>(live.image(), live.board().kind())), bytes_(bytes) {
  board_->set_idle_goes_on(true);
  marks_.push_back({0, 0, board_->save(), 0});
  mark_bytes_ = bytes_of(marks_.back().state);
}

std::size_t History::mark_before(std::uint64_t instructions) const {
  const auto after =
      std::upper_bound(marks_.begin(), marks_.end(), instructions,
                       [](std::uint64_t n, const Mark& m) { return n < m.instructions; });
  return static_cast<std::size_t>(after - marks_.begin()) - 1;  // marks_[0] is at 0
}

void History::restore(std::size_t mark) {
  board_->restore(marks_[mark].state);
  next_write_ = marks_[mark].writes;
}

void History::record(Write write) {
  writes_.push_back(std::move(write));
  seen_.clear();  // a replay past the write stops elsewhere now
}

// A write is made once the board has retired its count (a run never passes a count it was sent
// to, so this is at the count).
std::optional<std::uint64_t> History::apply_writes() {
  for (; next_write_ < writes_.size(); ++next_write_) {
    const Write& w = writes_[next_write_];
    if (w.instructions > board_->instructions()) return w.instructions;
    if (w.reg >= 0) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4 && i < w.bytes.size(); ++i) value |= std::uint32_t{w.bytes[i]} << (8 * i);
      board_->write_register(w.reg, value);
    } else {
      board_->write_memory(w.address, w.bytes);
    }
  }
  return std::nullopt;
}

// Past the newest mark by the interval: a new one. Over the bound, the oldest but reset goes.
void History::keep_mark() {
  const Mark& newest = marks_.back();
  if (board_->instructions() <= newest.instructions ||
      board_->cycles() < newest.cycle + kSnapshotCycles)
    return;
  marks_.push_back({board_->instructions(), board_->cycles(), board_->save(), next_write_});
  while (marks_.size() > 2 && marks_.size() * mark_bytes_ > bytes_)
    marks_.erase(marks_.begin() + 1);
}

// Every instruction takes a cycle or more, so a run of half the instructions left in cycles, which
// stops at the start of a block, stays short of the goal while the gap is wide; single steps
// cover the rest. Recorded writes are goals on the way. A replay that retires no instruction and
// spends no cycle in a few tries in a row has stalled: it ends instead of trying for ever.
std::optional<Stop> History::run_to(std::uint64_t instructions, bool stops,
                                    const std::function<bool()>& stop_requested) {
  constexpr int kStalledTries = 3;
  Simulator& s = *board_;
  stalled_ = false;
  int tries = 0;
  for (;;) {
    const std::optional<std::uint64_t> next_write = apply_writes();
    if (s.instructions() >= instructions) break;
    const std::uint64_t goal = next_write ? std::min(*next_write, instructions) : instructions;
    const std::uint64_t gap = goal - s.instructions();
    const std::uint64_t before[2] = {s.instructions(), s.cycles()};
    Stop stop = Stop::kStep;
    if (gap > kStepped) {
      Limits a_while;
      a_while.cycles = s.cycles() + std::min(gap / 2, kSnapshotCycles);
      stop = s.run(a_while, stop_requested, kSliceCycles);
      if (stop == Stop::kBound) keep_mark();
    } else {
      stop = s.step();
    }
    if (stop_requested && stop_requested()) return Stop::kInterrupted;
    if (stop == Stop::kBound || stop == Stop::kStep) {
      const bool moved = s.instructions() != before[0] || s.cycles() != before[1];
      tries = moved ? 0 : tries + 1;
      if (tries >= kStalledTries) {
        stalled_ = true;
        return Stop::kInterrupted;
      }
      continue;
    }
    if (stops || stop == Stop::kFault || stop == Stop::kInterrupted) {
      apply_writes();
      return stop;
    }
  }
  return std::nullopt;
}

bool History::go_to(std::uint64_t instructions, const std::function<bool()>& stop_requested) {
  if (board_->instructions() > instructions ||
      marks_[mark_before(instructions)].instructions > board_->instructions())
    restore(mark_before(instructions));
  return !run_to(instructions, false, stop_requested);
}

std::optional<Stop> History::forward(std::uint64_t instructions,
                                     const std::function<bool()>& stop_requested) {
  return run_to(instructions, true, stop_requested);
}

// Segment by segment backwards from `instructions`: one replay lists the stops in a segment, a
// second one stops at the last of them. The lists are kept (for as long as the breakpoints and
// watchpoints are the same), so that the next trip back into a segment replays it once.
std::optional<Stop> History::last_stop_before(std::uint64_t instructions, const std::string& stops_key,
                                              const std::function<bool()>& stop_requested) {
  constexpr std::size_t kSeenSegments = 256;
  if (stops_key != seen_key_) {
    seen_.clear();
    seen_key_ = stops_key;
  }
  std::uint64_t end = instructions;
  for (std::size_t m = mark_before(instructions == 0 ? 0 : instructions - 1);; --m) {
    // A stop right at the next mark belongs to this segment: a watchpoint's comes after its access,
    // which a replay from that mark does not see again. A stop right at `instructions` is where the
    // board is now, not before.
    const bool at_mark = end != instructions;
    const auto before_end = [&](std::uint64_t at) { return at < end || (at == end && at_mark); };
    const std::uint64_t start = marks_[m].instructions;
    auto seen = seen_.find(start);
    if (seen == seen_.end() || seen->second.end < end) {
      restore(m);
      Seen found{end, {}};
      for (;;) {
        const auto stop = run_to(end, true, stop_requested);
        if (!stop) break;
        if (*stop == Stop::kInterrupted || *stop == Stop::kFault) return stop;
        found.stops.push_back(board_->instructions());
        if (board_->instructions() >= end) break;
      }
      if (seen_.size() >= kSeenSegments) seen_.clear();
      seen = seen_.insert_or_assign(start, std::move(found)).first;
    }
    const auto stops = static_cast<std::uint64_t>(
        std::count_if(seen->second.stops.begin(), seen->second.stops.end(), before_end));
    if (stops > 0) {
      restore(m);
      std::optional<Stop> last;
      for (std::uint64_t i = 0; i < stops; ++i) {
        last = run_to(end, true, stop_requested);
        if (!last || *last == Stop::kInterrupted || *last == Stop::kFault) return last;
      }
      return last;
    }
    if (m == 0) {
      restore(0);
      return std::nullopt;
    }
    end = start;
  }
}

}  // namespace sim
