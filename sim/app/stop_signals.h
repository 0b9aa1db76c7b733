#pragma once
// The signals that end a run cleanly: SIGINT (Ctrl-C), SIGTERM and SIGHUP. The first one asks the
// run to stop, so that its outputs are completed and its summary printed; a second one ends the
// process at once, removing the temporary files of unfinished outputs.
#include <string>

namespace boardsim {

class StopSignals {
 public:
  // Installs the handlers for the life of this object (one at a time).
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
};

// The signal that asked the run to stop, 0 when none has.
int stop_signal();
// "SIGTERM", "SIGHUP", "SIGINT".
std::string signal_name(int signal);

}  // namespace boardsim
