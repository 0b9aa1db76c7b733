/*
 * Drives the simulator for the debugger, forwards and backwards. Going back builds a second board
 * from reset and replays it to an earlier instruction count, which relies on a replay repeating
 * the live run exactly. While that board, `past_`, exists, now() shows it to gdb and the live
 * board waits. Moving forward advances `past_` until its instruction count reaches the live
 * board's, then drops it and the live board takes over. Breakpoints and watchpoints are kept on
 * the live board, on `past_` and in lists that equip later replay boards.
 */
#include "gdb/debug_adapter.h"

namespace sim {
namespace {

// Slices of 100,000 cycles: under 10 ms of host time each, so the stop predicate is polled often.
constexpr std::uint64_t kSliceCycles = 100'000;

}  // namespace

DebugAdapter::DebugAdapter(Simulator& simulator, const Limits& limits,
                           std::function<std::string()> describe_limit)
    : sim_(simulator), limits_(limits), describe_limit_(std::move(describe_limit)) {
  sim_.set_idle_goes_on(true);
}

// Lets go from the live board even if gdb was looking at the past: the replay is thrown away and
// the run can continue from where the live board stands.
DebugAdapter::~DebugAdapter() {
  past_.reset();
  sim_.clear_debug_stops();
  sim_.set_idle_goes_on(false);
}

// The live board decides first. If it refuses, neither the replay board nor the list changes, so
// the three stay in agreement.
bool DebugAdapter::add_breakpoint(std::uint32_t address) {
  if (!sim_.add_breakpoint(address)) return false;
  if (past_) past_->add_breakpoint(address);
  breakpoints_.push_back(address);
  return true;
}

bool DebugAdapter::remove_breakpoint(std::uint32_t address) {
  if (!sim_.remove_breakpoint(address)) return false;
  if (past_) past_->remove_breakpoint(address);
  std::erase(breakpoints_, address);
  return true;
}

bool DebugAdapter::add_watchpoint(gdb::WatchKind kind, std::uint32_t address,
                                  std::uint32_t length) {
  const auto k = static_cast<WatchKind>(kind);
  if (!sim_.add_watchpoint(k, address, length)) return false;
  if (past_) past_->add_watchpoint(k, address, length);
  watchpoints_.emplace_back(k, address, length);
  return true;
}

bool DebugAdapter::remove_watchpoint(gdb::WatchKind kind, std::uint32_t address,
                                     std::uint32_t length) {
  const auto k = static_cast<WatchKind>(kind);
  if (!sim_.remove_watchpoint(k, address, length)) return false;
  if (past_) past_->remove_watchpoint(k, address, length);
  std::erase(watchpoints_, std::tuple{k, address, length});
  return true;
}

// Asks the board gdb is looking at, so a hit during a replay is reported from the replay.
std::optional<gdb::WatchHit> DebugAdapter::watch_hit() const {
  const auto& hit = now().watch_hit();
  if (!hit) return std::nullopt;
  return gdb::WatchHit{static_cast<gdb::WatchKind>(hit->kind), hit->address};
}

// The watchpoint methods and watch_hit() cast between the two enums by value, so their numbers
// must match.
static_assert(static_cast<int>(WatchKind::kWrite) == static_cast<int>(gdb::WatchKind::kWrite) &&
              static_cast<int>(WatchKind::kRead) == static_cast<int>(gdb::WatchKind::kRead) &&
              static_cast<int>(WatchKind::kAccess) == static_cast<int>(gdb::WatchKind::kAccess));

gdb::StopReason DebugAdapter::stopped(Stop s) {
  // Cleared on every stop, so a limit's note can't reappear after a later breakpoint or step.
  note_.clear();
  switch (s) {
    case Stop::kBreakpoint:
      return gdb::StopReason::kBreakpoint;
    case Stop::kWatchpoint:
      return gdb::StopReason::kWatchpoint;
    case Stop::kStep:
      return gdb::StopReason::kStep;
    case Stop::kInterrupted:
      return gdb::StopReason::kInterrupt;
    case Stop::kFault:
      return gdb::StopReason::kFault;
    case Stop::kBound:
      note_ = "boardsim: stopped at the run's limit (" + limit_name() +
              "); the run ends there once gdb detaches\n";
      return gdb::StopReason::kLimit;
    case Stop::kIdle:
      return gdb::StopReason::kExited;  // only once the debugger has let go
  }
  return gdb::StopReason::kExited;
}

std::string DebugAdapter::limit_name() const {
  return describe_limit_ ? describe_limit_() : "a limit";
}

// If the replay reaches the live end without a stop, the same call carries on with the live board,
// so gdb sees one uninterrupted run.
gdb::StopReason DebugAdapter::resume(const std::function<bool()>& stop_requested) {
  if (past_) {
    if (const auto stop = forward_in_the_past(false, stop_requested)) return stopped(*stop);
  }
  return stopped(sim_.run(limits_, stop_requested, kSliceCycles));
}

gdb::StopReason DebugAdapter::step() {
  if (past_) {
    // Reaching the live end already used up the one instruction asked for, so the live board must
    // not step as well. With the live board at 100 and the replay at 99, this step brings gdb to
    // 100.
    if (const auto stop = forward_in_the_past(true, {})) return stopped(*stop);
    note_.clear();
    return gdb::StopReason::kStep;  // the step reached the live end
  }
  return stopped(sim_.step());
}

std::unique_ptr<Simulator> DebugAdapter::fresh_board(bool with_stops) const {
  auto board = std::make_unique<Simulator>(sim_.image(), sim_.board().kind);
  board->set_idle_goes_on(true);
  if (!with_stops) return board;
  for (const std::uint32_t b : breakpoints_) board->add_breakpoint(b);
  for (const auto& [kind, address, length] : watchpoints_)
    board->add_watchpoint(kind, address, length);
  return board;
}

// Every instruction takes a cycle or more, so a run of half the instructions left in cycles,
// which stops at the start of a block, stays short of the goal while the gap is wide; single
// steps cover the rest.
std::optional<Stop> DebugAdapter::replay_to(Simulator& s, std::uint64_t instructions,
                                            const std::function<bool()>& stop_requested) {
  constexpr std::uint64_t kStepped = 64;
  while (s.instructions() < instructions) {
    const std::uint64_t gap = instructions - s.instructions();
    Stop stop = Stop::kStep;
    // With 1000 instructions left, the board runs for 500 cycles and so retires about 500 at most;
    // the gap is then measured again. The cycle limit is an absolute count, hence the board's
    // current cycles are added.
    if (gap > kStepped) {
      Limits a_while;
      a_while.cycles = s.cycles() + gap / 2;
      stop = s.run(a_while, stop_requested, kSliceCycles);
    } else {
      stop = s.step();
    }
    // kBound and kStep only mean progress towards the goal. Any other stop goes to the caller,
    // with the board left where it stopped.
    if (stop != Stop::kBound && stop != Stop::kStep) return stop;
    if (stop == Stop::kBound && stop_requested && stop_requested()) return Stop::kInterrupted;
  }
  return std::nullopt;
}

std::optional<Stop> DebugAdapter::forward_in_the_past(bool step,
                                                      const std::function<bool()>& stop_requested) {
  if (step) {
    const Stop s = past_->step();
    if (s != Stop::kStep) return s;
  } else if (const auto stop = replay_to(*past_, sim_.instructions(), stop_requested)) {
    return stop;
  }
  // Only a single step can get here short of the live end, since replay_to() returns nullopt only
  // once the goal is reached.
  if (past_->instructions() < sim_.instructions()) return Stop::kStep;
  past_.reset();  // the live end: the same state as the live board
  return std::nullopt;
}

std::optional<gdb::StopReason> DebugAdapter::reverse_step() {
  note_.clear();
  const std::uint64_t here = now().instructions();
  // At reset there is no earlier instruction to go back to.
  if (here == 0) return gdb::StopReason::kReplayBegin;
  // Built without stops so that no breakpoint on the way cuts the replay short; they are added
  // once the board is in place. `past_` is replaced last, so a failed replay leaves gdb's view
  // unchanged.
  auto board = fresh_board(false);
  if (replay_to(*board, here - 1, {}))
    return gdb::StopReason::kFault;  // cannot happen: it ran before
  for (const std::uint32_t b : breakpoints_) board->add_breakpoint(b);
  for (const auto& [kind, address, length] : watchpoints_)
    board->add_watchpoint(kind, address, length);
  past_ = std::move(board);
  return gdb::StopReason::kStep;
}

// The most recent stop before here: one replay counts the stops up to here, a second one stops at
// the last of them.
std::optional<gdb::StopReason> DebugAdapter::reverse_continue(
    const std::function<bool()>& stop_requested) {
  note_.clear();
  const std::uint64_t here = now().instructions();
  auto probe = fresh_board(true);
  std::uint64_t stops = 0;
  for (;;) {
    const auto stop = replay_to(*probe, here, stop_requested);
    // A stop at `here` is where gdb already stands, so it does not count as an earlier one.
    if (!stop || probe->instructions() >= here) break;
    // Gives up before `past_` is touched, so gdb stays at the position it had.
    if (*stop == Stop::kInterrupted || *stop == Stop::kFault) return stopped(*stop);
    ++stops;
  }
  auto board = fresh_board(true);
  std::optional<Stop> last;
  // With stops at instructions 120, 300 and 450 and `here` at 600, the probe counts three, and the
  // third run leaves this board at 450.
  for (std::uint64_t i = 0; i < stops; ++i) last = replay_to(*board, here, stop_requested);
  past_ = std::move(board);
  // No stops were counted, so the board was never run and still stands at reset.
  if (!last) return gdb::StopReason::kReplayBegin;
  return stopped(*last);
}

// Gives the reason for what the write methods do: while `past_` is set they leave both boards
// unchanged.
std::string DebugAdapter::write_refusal() const {
  if (!past_) return {};
  return "boardsim: the core is in the past (replayed history); writes would change a future "
         "already recorded. Go forward to the live end (continue) to write.";
}

}  // namespace sim
