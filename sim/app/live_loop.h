#pragma once
// Running the simulator from the command line: paced to real time with a live view of the strip on
// a terminal, or as fast as possible without one. Ctrl-C ends either cleanly.
#include <ostream>

#include "sim/simulator.h"

namespace boardsim {

struct LiveOptions {
  bool live = false;   // draw the strip (stdout is a terminal)
  bool paced = false;  // hold the simulation to real time times `speed`
  double speed = 1.0;
};

// Installs the Ctrl-C handler for the duration of the run.
sim::Stop run_loop(sim::Simulator& simulator, const sim::Limits& limits, const LiveOptions& options,
                   std::ostream& out);

}  // namespace boardsim
