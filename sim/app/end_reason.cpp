#include "end_reason.h"

#include <cstdio>

#include "link_watch.h"

namespace boardsim {

std::string end_reason(const sim::Simulator& s, sim::Stop stop, const sim::Limits& limits,
                       bool link_quiet) {
  char text[96];
  switch (stop) {
    case sim::Stop::kIdle: {
      std::string how =
          s.idle_reason();  // "idles in a branch to itself at ...", "sleeps in WFI ..."
      if (how.rfind("idles ", 0) == 0) how.erase(0, 6);
      return "the image idles (" + how + ")";
    }
    case sim::Stop::kFault:
      return "firmware fault";
    case sim::Stop::kBreakpoint:
      return "a breakpoint";
    case sim::Stop::kWatchpoint:
      return "a watchpoint";
    case sim::Stop::kStep:
      return "a single step";
    case sim::Stop::kInterrupted:
      if (!link_quiet) return "stopped by the user";
      std::snprintf(text, sizeof text,
                    "no frame latched in %g s of simulated time, so the %s limit cannot be reached",
                    LinkWatch::kQuietSeconds, limits.frames ? "frame" : "pass");
      return text;
    case sim::Stop::kBound:
      break;
  }
  if (limits.frames && s.frames() >= *limits.frames) {
    std::snprintf(text, sizeof text, "frame limit (%llu)",
                  static_cast<unsigned long long>(*limits.frames));
    return text;
  }
  if (limits.passes && s.has_show_loop() && s.passes_completed() >= *limits.passes) {
    if (*limits.passes == 1) return "one show pass";
    std::snprintf(text, sizeof text, "pass limit (%llu show passes)",
                  static_cast<unsigned long long>(*limits.passes));
    return text;
  }
  if (limits.cycles && s.cycles() >= *limits.cycles) return "cycle limit";
  if (limits.seconds && s.seconds() >= *limits.seconds) {
    std::snprintf(text, sizeof text, "time limit (%g s simulated)", *limits.seconds);
    return text;
  }
  return "a limit";
}

}  // namespace boardsim
