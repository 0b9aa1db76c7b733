#pragma once
// Running the simulator from the command line: paced to real time with a live view of the strip on
// a terminal, or as fast as possible without one. Ctrl-C ends either cleanly.
#include <functional>
#include <ostream>

#include "compare/comparison.h"
#include "sim/run/link_watch.h"
#include "sim/simulator.h"

namespace boardsim {

struct LiveOptions {
  bool live = false;   // draw the strip (stdout is a terminal)
  bool paced = false;  // hold the simulation to real time times `speed`
  double speed = 1.0;
  // The terminal's width, asked before every drawing (it may be resized).
  std::function<int()> columns = [] { return 80; };
  bool progress = false;  // without the view: a progress line on `err` (stderr is a terminal)
};

struct RunOutcome {
  sim::Stop stop;
  bool link_quiet = false;  // stopped because the link watch fired and the limit could not be reached
};

// Stops when `stop_requested` (a stop signal, an output that failed) returns true; the terminal
// is restored before this returns. The live view reads keys: q (or Ctrl-C) quits, space pauses and
// resumes, + and - double and halve the pace. `stop_requested` is polled throughout, as is `watch`:
// when the watch fires, its message goes to `err` (after the live view, when there is one), and
// the run stops if `stop_when_quiet`. On a terminal an image that idles keeps its last frame on
// screen, marked idle, until it is quit or stopped.
RunOutcome run_loop(sim::Simulator& simulator, const sim::Limits& limits, const LiveOptions& options,
                    sim::LinkWatch& watch, bool stop_when_quiet, const std::function<bool()>& stop_requested,
                    std::ostream& out, std::ostream& err);

struct ComparedOutcome {
  RunOutcome run;
  std::optional<compare::Difference> difference;
};

// A --compare run (no live view): compare::run_compared, stopped by `stop_requested` and watched by
// the link watch as run_loop without a terminal. Throws compare::InputError,
// compare::ReferenceStalled.
ComparedOutcome run_compare_loop(sim::Simulator& simulator, const sim::Limits& limits,
                                 compare::Comparison& comparison, bool check_end, sim::LinkWatch& watch,
                                 bool stop_when_quiet, const std::function<bool()>& stop_requested,
                                 std::ostream& err);

// The width of the terminal on `fd`, or 80 when it is none.
int terminal_columns(int fd);

}  // namespace boardsim
