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

DebugAdapter::~DebugAdapter() {
  sim_.clear_debug_stops();
  sim_.set_idle_goes_on(false);
}

bool DebugAdapter::add_watchpoint(gdb::WatchKind kind, std::uint32_t address,
                                  std::uint32_t length) {
  return sim_.add_watchpoint(static_cast<WatchKind>(kind), address, length);
}

bool DebugAdapter::remove_watchpoint(gdb::WatchKind kind, std::uint32_t address,
                                     std::uint32_t length) {
  return sim_.remove_watchpoint(static_cast<WatchKind>(kind), address, length);
}

std::optional<gdb::WatchHit> DebugAdapter::watch_hit() const {
  const auto& hit = sim_.watch_hit();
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
  return stopped(sim_.run(limits_, stop_requested, kSliceCycles));
}

gdb::StopReason DebugAdapter::step() { return stopped(sim_.step()); }

}  // namespace sim
