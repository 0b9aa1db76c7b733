/*
 * Puts the way a run stopped into a phrase for the user. Stops that need no further detail are
 * answered by the first switch; a run that hit a bound goes on to ask the simulator which of the
 * given limits it was, and the phrase quotes that limit's value.
 */
#include "end_reason.h"

#include <cstdio>

#include "sim/run/link_watch.h"

namespace boardsim {

std::string end_reason(const sim::Simulator& s, sim::Stop stop, const sim::Limits& limits,
                       bool link_quiet) {
  char text[96];
  switch (stop) {
    case sim::Stop::kIdle:
      return "the image idles (" + (s.idle_reason() ? s.idle_reason()->how() : std::string("?")) +
             ")";
    case sim::Stop::kFault:
      return "firmware fault";
    case sim::Stop::kBreakpoint:
      return "a breakpoint";
    case sim::Stop::kWatchpoint:
      return "a watchpoint";
    case sim::Stop::kStep:
      return "a single step";
    case sim::Stop::kInterrupted:
      // An interruption has two sources, and only the caller's flag tells the link watch from the
      // user.
      if (!link_quiet) return "stopped by the user";
      std::snprintf(text, sizeof text,
                    "no frame latched in %g s of simulated time, so the %s limit cannot be reached",
                    sim::LinkWatch::kQuietSeconds, limits.frames ? "frame" : "pass");
      return text;
    case sim::Stop::kBound:
      break;
  }
  // Asked with the same limits the run was given, so the optional read in each case below is the
  // one that was reached.
  const auto limit = s.limit_reached(limits);
  if (!limit) return "a limit";
  switch (*limit) {
    case sim::Limit::kFrames:
      std::snprintf(text, sizeof text, "frame limit (%llu)",
                    static_cast<unsigned long long>(*limits.frames));
      return text;
    case sim::Limit::kPasses:
      if (*limits.passes == 1) return "one show pass";
      std::snprintf(text, sizeof text, "pass limit (%llu show passes)",
                    static_cast<unsigned long long>(*limits.passes));
      return text;
    case sim::Limit::kCycles:
      return "cycle limit";
    case sim::Limit::kSeconds:
      std::snprintf(text, sizeof text, "time limit (%g s simulated)", *limits.seconds);
      return text;
  }
  return "a limit";
}

}  // namespace boardsim
