#pragma once
// One JSON object per latched frame: index, cycle, time_s, kind ("dc" or "gs"), values, effect.
#include <ostream>
#include <string>
#include <vector>

#include "sim/simulator.h"

namespace boardsim {

void write_frame_json(std::ostream& out, const sim::FrameRecord& frame);
// With a note of the faults injected since the frame before (none: the line as without): a field
// "faults" after the others, the specs as given.
void write_frame_json(std::ostream& out, const sim::FrameRecord& frame, const std::vector<std::string>& faults);

}  // namespace boardsim
