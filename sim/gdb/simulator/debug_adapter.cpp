/*
 * Lets a debugger drive a live Simulator and travel back through its run. sim_ only moves forward;
 * going back uses a History with a board of its own, made at first need, and in_past_ is set while
 * the core stands there. Going forward from the past replays up to the live board's instruction
 * count, then clears in_past_ and carries on with sim_. Writes, breakpoints and watchpoints are
 * kept in lists as well as applied, so that a history made later receives them too.
 */
#include "gdb/debug_adapter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace sim {
namespace {

// Slices of 100,000 cycles: under 10 ms of host time each, so the stop predicate is polled often.
constexpr std::uint64_t kSliceCycles = 100'000;

constexpr std::string_view kInThePast =
    "the core is in the past (replayed history); writes would change a future already recorded. "
    "Go forward to the live end (continue) to write.";

}  // namespace

DebugAdapter::DebugAdapter(Simulator& simulator, const Limits& limits,
                           std::function<std::string()> describe_limit, std::size_t history_bytes,
                           std::ostream* log)
    : sim_(simulator),
      limits_(limits),
      describe_limit_(std::move(describe_limit)),
      history_bytes_(history_bytes),
      log_(log) {
  sim_.set_idle_goes_on(true);
}

DebugAdapter::~DebugAdapter() {
  history_.reset();
  // The simulator outlives the adapter, so the debugger's stops and the idle setting made in the
  // constructor are taken back.
  sim_.clear_debug_stops();
  sim_.set_idle_goes_on(false);
}

void DebugAdapter::write_register(int index, std::uint32_t value) {
  if (in_past_) return;
  sim_.write_register(index, value);
  // Stamped with the instruction count, which places the write in the run for a replay. The bytes
  // are stored lowest first: 0x11223344 becomes 44 33 22 11.
  History::Write w{sim_.instructions(), index, 0, {}};
  for (int i = 0; i < 4; ++i) w.bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  if (history_) history_->record(w);
  writes_.push_back(std::move(w));
}

bool DebugAdapter::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  if (in_past_ || !sim_.write_memory(address, in)) return false;
  // Index -1 marks a memory write; register writes carry their register number and address 0.
  History::Write w{sim_.instructions(), -1, address, {in.begin(), in.end()}};
  if (history_) history_->record(w);
  writes_.push_back(std::move(w));
  return true;
}

bool DebugAdapter::add_breakpoint(std::uint32_t address) {
  // The live board decides: a breakpoint it refuses reaches neither the history nor the list.
  if (!sim_.add_breakpoint(address)) return false;
  if (history_) history_->board().add_breakpoint(address);
  breakpoints_.push_back(address);
  return true;
}

bool DebugAdapter::remove_breakpoint(std::uint32_t address) {
  if (!sim_.remove_breakpoint(address)) return false;
  if (history_) history_->board().remove_breakpoint(address);
  std::erase(breakpoints_, address);
  return true;
}

bool DebugAdapter::add_watchpoint(gdb::WatchKind kind, std::uint32_t address,
                                  std::uint32_t length) {
  const auto k = static_cast<WatchKind>(kind);
  if (!sim_.add_watchpoint(k, address, length)) return false;
  if (history_) history_->board().add_watchpoint(k, address, length);
  watchpoints_.emplace_back(k, address, length);
  return true;
}

bool DebugAdapter::remove_watchpoint(gdb::WatchKind kind, std::uint32_t address,
                                     std::uint32_t length) {
  const auto k = static_cast<WatchKind>(kind);
  if (!sim_.remove_watchpoint(k, address, length)) return false;
  if (history_) history_->board().remove_watchpoint(k, address, length);
  // One of them: the same watchpoint set twice stays until its second removal.
  if (const auto it = std::find(watchpoints_.begin(), watchpoints_.end(), std::tuple{k, address, length});
      it != watchpoints_.end())
    watchpoints_.erase(it);
  return true;
}

std::optional<gdb::WatchHit> DebugAdapter::watch_hit() const {
  const auto& hit = now().watch_hit();
  if (!hit) return std::nullopt;
  return gdb::WatchHit{static_cast<gdb::WatchKind>(hit->kind), hit->address};
}

// The kinds are converted by plain casts in both directions, so the build must fail if one enum is
// renumbered without the other.
static_assert(static_cast<int>(WatchKind::kWrite) == static_cast<int>(gdb::WatchKind::kWrite) &&
              static_cast<int>(WatchKind::kRead) == static_cast<int>(gdb::WatchKind::kRead) &&
              static_cast<int>(WatchKind::kAccess) == static_cast<int>(gdb::WatchKind::kAccess));

gdb::StopReason DebugAdapter::stopped(Stop s) {
  // Cleared for each stop, so the text of an earlier one is not shown again. A caller with a note
  // of its own has to set it after this call or, like cut_short(), not come through here.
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

gdb::StopReason DebugAdapter::resume(const std::function<bool()>& stop_requested) {
  if (in_past_) {
    // A stop met during the replay ends the request. Without one the core has reached the live
    // end, and the same request goes on into the live run.
    if (const auto stop = forward_in_the_past(false, stop_requested)) return stopped(*stop);
  }
  return stopped(sim_.run(limits_, stop_requested, kSliceCycles));
}

gdb::StopReason DebugAdapter::step() {
  if (in_past_) {
    if (const auto stop = forward_in_the_past(true, {})) return stopped(*stop);
    note_.clear();
    // Stepping the live board as well would execute two instructions for one request. With the
    // live board at 100 and the past at 99, this step ends at 100 and only changes boards.
    return gdb::StopReason::kStep;  // the step reached the live end
  }
  return stopped(sim_.step());
}

History& DebugAdapter::history() {
  if (!history_) {
    history_ = std::make_unique<History>(sim_, history_bytes_);
    // Catches the new history up with what was done before it existed; afterwards the write,
    // breakpoint and watchpoint methods pass on each change themselves.
    for (const History::Write& w : writes_) history_->record(w);
    for (const std::uint32_t b : breakpoints_) history_->board().add_breakpoint(b);
    for (const auto& [kind, address, length] : watchpoints_)
      history_->board().add_watchpoint(kind, address, length);
  }
  return *history_;
}

// Returns the stop to report, or nullopt once the live end is reached and in_past_ is cleared. It
// uses history_ unchecked, so it may be called only while in_past_ is set.
std::optional<Stop> DebugAdapter::forward_in_the_past(bool step,
                                                      const std::function<bool()>& stop_requested) {
  Simulator& past = history_->board();
  if (step) {
    if (const auto stop = history_->forward(past.instructions() + 1, {})) return stop;
  } else {
    const auto stop = history_->forward(sim_.instructions(), with_progress(stop_requested));
    progress_done();
    if (stop) return stop;
  }
  // Still short of the live end: with the live board at 100, a step from 40 ends at 41 and is
  // reported here, while one from 99 falls through.
  if (past.instructions() < sim_.instructions()) return Stop::kStep;
  in_past_ = false;  // the live end: the same state as the live board
  return std::nullopt;
}

// Going back from the start of the history leaves the board where it is: at reset, the live
// board itself when it has not run yet.
std::optional<gdb::StopReason> DebugAdapter::reverse_step(
    const std::function<bool()>& stop_requested) {
  note_.clear();
  const std::uint64_t here = now().instructions();
  if (here == 0) return gdb::StopReason::kReplayBegin;
  in_past_ = true;
  const bool arrived = history().go_to(here - 1, with_progress(stop_requested));
  progress_done();
  // in_past_ stays set even when the target was not reached, since the history's board now stands
  // somewhere on the way.
  if (!arrived) return cut_short();
  return gdb::StopReason::kStep;
}

std::optional<gdb::StopReason> DebugAdapter::reverse_continue(
    const std::function<bool()>& stop_requested) {
  note_.clear();
  const std::uint64_t here = now().instructions();
  if (here == 0) return gdb::StopReason::kReplayBegin;
  const auto stop = history().last_stop_before(here, stops_key(), with_progress(stop_requested));
  progress_done();
  in_past_ = true;
  // No stop was found earlier in the run, which gdb is told as the beginning of the replay.
  if (!stop) return gdb::StopReason::kReplayBegin;
  if (*stop == Stop::kInterrupted) return cut_short();
  return stopped(*stop);
}

// The same breakpoints and watchpoints, however often gdb took them out and put them back, give
// the same key.
std::string DebugAdapter::stops_key() const {
  // Sorted copies, because the lists keep the order in which gdb set the stops: breakpoints 32 and
  // then 16 give "b16b32", as do 16 and then 32.
  std::vector<std::uint32_t> breakpoints = breakpoints_;
  auto watchpoints = watchpoints_;
  std::sort(breakpoints.begin(), breakpoints.end());
  std::sort(watchpoints.begin(), watchpoints.end());
  std::string key;
  for (const std::uint32_t b : breakpoints) key += "b" + std::to_string(b);
  for (const auto& [kind, address, length] : watchpoints)
    key += "w" + std::to_string(static_cast<int>(kind)) + ":" + std::to_string(address) + "," +
           std::to_string(length);
  return key;
}

std::function<bool()> DebugAdapter::with_progress(const std::function<bool()>& stop_requested) {
  using Clock = std::chrono::steady_clock;
  // The stop poll doubles as the progress clock. Nothing is shown in the first second, then at
  // most one line a second: polls at 0.4, 1.0, 1.5 and 2.1 s show lines at 1.0 and 2.1. The
  // predicate is copied, but `this` is captured, so the result must not outlive the adapter.
  return [this, stop_requested, start = Clock::now(), told = Clock::time_point{}]() mutable {
    const Clock::time_point t = Clock::now();
    if (progress_ && t - start >= std::chrono::seconds(1) && t - told >= std::chrono::seconds(1)) {
      told = t;
      char line[128];
      std::snprintf(line, sizeof line, "boardsim: replaying the run: at %.3f s of %.3f s simulated",
                    history_ ? history_->board().seconds() : 0.0, sim_.seconds());
      progress_(line);
      progress_shown_ = true;
    }
    return stop_requested && stop_requested();
  };
}

// Has to follow every replay given a with_progress() predicate; otherwise progress_shown_ would
// carry over into the next one.
void DebugAdapter::progress_done() {
  if (progress_shown_ && progress_) progress_("");
  progress_shown_ = false;
}

// Tells a stalled replay from an interrupted one in the note only; gdb gets kInterrupt for both.
// Needs history_ to exist.
gdb::StopReason DebugAdapter::cut_short() {
  if (history_->stalled())
    note_ = "boardsim: the replay made no progress at instruction " +
            std::to_string(history_->board().instructions()) +
            "; the core stops there, in the past\n";
  else
    note_ = "boardsim: going back was interrupted; the core stops on the way, at instruction " +
            std::to_string(history_->board().instructions()) + "\n";
  return gdb::StopReason::kInterrupt;
}

void DebugAdapter::tell_refusal(std::string_view what) {
  // Silent at the live end: a write refused there has another cause, which this text would
  // misstate.
  if (!log_ || !in_past_) return;
  *log_ << "boardsim: " << what << " refused: " << kInThePast << std::endl;
}

std::string DebugAdapter::write_refusal() const {
  if (!in_past_) return {};
  return "boardsim: " + std::string(kInThePast);
}

}  // namespace sim
