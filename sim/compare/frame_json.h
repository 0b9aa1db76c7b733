#pragma once
// The one spelling of a frame in a frame log: a JSON object per line with index, cycle, time_s,
// kind ("dc" or "gs"), values and effect, in that order.
#include <nlohmann/json.hpp>
#include <string>

#include "sim/simulator.h"

namespace compare {

// The frame as one line of JSON Lines, newline included.
std::string frame_line(const sim::FrameRecord& frame);

// The frame a parsed line holds; FrameFieldError names the field that is missing or of the wrong
// type.
sim::FrameRecord frame_from_json(const nlohmann::json& object);

struct FrameFieldError {
  std::string what;
};

}  // namespace compare
