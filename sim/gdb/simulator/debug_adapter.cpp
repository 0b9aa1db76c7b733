#include "gdb/debug_adapter.h"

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
  sim_.clear_debug_stops();
  sim_.set_idle_goes_on(false);
}

bool DebugAdapter::add_breakpoint(std::uint32_t address) {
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
  std::erase(watchpoints_, std::tuple{k, address, length});
  return true;
}

std::optional<gdb::WatchHit> DebugAdapter::watch_hit() const {
  const auto& hit = now().watch_hit();
  if (!hit) return std::nullopt;
  return gdb::WatchHit{static_cast<gdb::WatchKind>(hit->kind), hit->address};
}

static_assert(static_cast<int>(WatchKind::kWrite) == static_cast<int>(gdb::WatchKind::kWrite) &&
              static_cast<int>(WatchKind::kRead) == static_cast<int>(gdb::WatchKind::kRead) &&
              static_cast<int>(WatchKind::kAccess) == static_cast<int>(gdb::WatchKind::kAccess));

gdb::StopReason DebugAdapter::stopped(Stop s) {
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
    if (const auto stop = forward_in_the_past(false, stop_requested)) return stopped(*stop);
  }
  return stopped(sim_.run(limits_, stop_requested, kSliceCycles));
}

gdb::StopReason DebugAdapter::step() {
  if (in_past_) {
    if (const auto stop = forward_in_the_past(true, {})) return stopped(*stop);
    note_.clear();
    return gdb::StopReason::kStep;  // the step reached the live end
  }
  return stopped(sim_.step());
}

History& DebugAdapter::history() {
  if (!history_) {
    history_ = std::make_unique<History>(sim_, history_bytes_);
    for (const std::uint32_t b : breakpoints_) history_->board().add_breakpoint(b);
    for (const auto& [kind, address, length] : watchpoints_)
      history_->board().add_watchpoint(kind, address, length);
  }
  return *history_;
}

std::optional<Stop> DebugAdapter::forward_in_the_past(bool step,
                                                      const std::function<bool()>& stop_requested) {
  Simulator& past = history_->board();
  if (step) {
    const Stop s = past.step();
    if (s != Stop::kStep) return s;
  } else if (const auto stop = history_->forward(sim_.instructions(), stop_requested)) {
    return stop;
  }
  if (past.instructions() < sim_.instructions()) return Stop::kStep;
  in_past_ = false;  // the live end: the same state as the live board
  return std::nullopt;
}

std::optional<gdb::StopReason> DebugAdapter::reverse_step() {
  note_.clear();
  const std::uint64_t here = now().instructions();
  if (here == 0) return gdb::StopReason::kReplayBegin;
  history().go_to(here - 1);
  in_past_ = true;
  return gdb::StopReason::kStep;
}

std::optional<gdb::StopReason> DebugAdapter::reverse_continue(
    const std::function<bool()>& stop_requested) {
  note_.clear();
  const std::uint64_t here = now().instructions();
  const auto stop = history().last_stop_before(here, stop_requested);
  in_past_ = true;
  if (!stop) return gdb::StopReason::kReplayBegin;
  return stopped(*stop);
}

void DebugAdapter::tell_refusal(std::string_view what) {
  if (!log_ || !in_past_) return;
  *log_ << "boardsim: " << what << " refused: " << kInThePast << std::endl;
}

std::string DebugAdapter::write_refusal() const {
  if (!in_past_) return {};
  return "boardsim: " + std::string(kInThePast);
}

}  // namespace sim
