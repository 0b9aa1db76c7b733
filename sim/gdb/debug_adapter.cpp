#include "gdb/debug_adapter.h"

namespace sim {
namespace {

gdb::StopReason reason(Stop s) {
  switch (s) {
    case Stop::kBreakpoint: return gdb::StopReason::kBreakpoint;
    case Stop::kStep: return gdb::StopReason::kStep;
    case Stop::kInterrupted: return gdb::StopReason::kInterrupt;
    case Stop::kFault: return gdb::StopReason::kFault;
    case Stop::kIdle:
    case Stop::kBound: return gdb::StopReason::kExited;
  }
  return gdb::StopReason::kExited;
}

}  // namespace

// Slices of 100,000 cycles: under 10 ms of host time each, so the stop predicate is polled often.
gdb::StopReason DebugAdapter::resume(const std::function<bool()>& stop_requested) {
  return reason(sim_.run({}, stop_requested, 100'000));
}

gdb::StopReason DebugAdapter::step() { return reason(sim_.step()); }

}  // namespace sim
