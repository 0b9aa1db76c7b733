#pragma once
// The report at the end of a run.
#include <ostream>
#include <string>

#include "sim/simulator.h"

namespace boardsim {

// `ended`: why the run ended (end_reason()).
void print_summary(std::ostream& out, sim::Simulator& simulator, const std::string& ended);
// One line for stderr: the cause, the PC and its symbol.
std::string fault_line(const sim::Fault& fault);

}  // namespace boardsim
