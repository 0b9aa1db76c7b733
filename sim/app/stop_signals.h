#pragma once
// The signals that end a run cleanly: SIGINT (Ctrl-C), SIGTERM and SIGHUP. The first one asks the
// run to stop, so that its outputs are completed and its summary printed; a second one ends the
// process at once, removing the temporary files of unfinished outputs. A signal that is ignored
// when boardsim starts stays ignored (SIGHUP under nohup, SIGINT for a job a script starts with &),
// as the one who started it asked.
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
// A descriptor that becomes readable when a stop signal comes, and stays so: waits for input
// (a reference that is a pipe, the debugger's socket) watch it beside their own, so that a signal
// ends them at once. -1 without StopSignals.
int stop_signal_fd();
// "SIGTERM", "SIGHUP", "SIGINT".
std::string signal_name(int signal);

}  // namespace boardsim
