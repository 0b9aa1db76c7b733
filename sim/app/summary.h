#pragma once
// The report at the end of a run.
#include <ostream>

#include "sim/simulator.h"

namespace boardsim {

void print_summary(std::ostream& out, sim::Simulator& simulator, sim::Stop stop);
// One line for stderr: the cause, the PC and its symbol.
std::string fault_line(const sim::Fault& fault);

}  // namespace boardsim
