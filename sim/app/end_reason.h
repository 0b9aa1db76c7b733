#pragma once
// Why a run ended, in the words the summary uses.
#include <string>

#include "sim/simulator.h"

namespace boardsim {

// `link_quiet`: stopped because no frame latched and the limit could never be reached.
std::string end_reason(const sim::Simulator& simulator, sim::Stop stop, const sim::Limits& limits,
                       bool link_quiet);

}  // namespace boardsim
