/*
 * Puts stop and idle reasons into words and tells which limit a run has reached.
 */
#include "sim/run/run_records.h"

namespace sim {

std::string_view stop_name(Stop stop) {
  switch (stop) {
    case Stop::kBound:
      return "limit reached";
    case Stop::kIdle:
      return "idle";
    case Stop::kFault:
      return "fault";
    case Stop::kBreakpoint:
      return "breakpoint";
    case Stop::kWatchpoint:
      return "watchpoint";
    case Stop::kStep:
      return "step";
    case Stop::kInterrupted:
      return "interrupted";
  }
  return "?";
}

std::string IdleReason::how() const {
  switch (kind) {
    case Kind::kSelfBranch:
      return "in a branch to itself at " + where;
    case Kind::kWfi:
      break;
  }
  // The WFI wording carries its own verb, so text() adds "idles" only to the self-branch form.
  return "sleeps in WFI with no interrupt enabled at " + where;
}

std::string IdleReason::text() const {
  return kind == Kind::kSelfBranch ? "idles " + how() : how();
}

// Limits are inclusive: with a limit of 10 frames, the run ends once 10 are latched. If several
// are reached together, the first in this order is named. A pass limit counts only when the
// position has a pass count.
std::optional<Limit> limit_reached(const Limits& limits, const RunPosition& at) {
  if (limits.frames && at.frames >= *limits.frames) return Limit::kFrames;
  if (limits.passes && at.passes && *at.passes >= *limits.passes) return Limit::kPasses;
  if (limits.cycles && at.cycles >= *limits.cycles) return Limit::kCycles;
  if (limits.seconds && at.seconds >= *limits.seconds) return Limit::kSeconds;
  return std::nullopt;
}

}  // namespace sim
