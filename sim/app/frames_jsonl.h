#pragma once
// One JSON object per latched frame: index, cycle, time_s, kind ("dc" or "gs"), values, effect.
#include <ostream>

#include "sim/simulator.h"

namespace boardsim {

void write_frame_json(std::ostream& out, const sim::FrameRecord& frame);

}  // namespace boardsim
