#pragma once
// The one spelling of a frame in a frame log: a JSON object per line with index, cycle, time_s,
// kind ("dc" or "gs"), values and effect, in that order.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "sim/run/run_records.h"

namespace frame_log {

// The frame as one line of JSON Lines, newline included.
std::string frame_line(const sim::FrameRecord& frame);
// The same with a note of the faults injected since the frame before (none: the line as without):
// a field "faults" after the others, the specs as given.
std::string frame_line(const sim::FrameRecord& frame, const std::vector<std::string>& faults);

// The frame a parsed line holds; FrameFieldError names the field that is missing or of the wrong
// type.
sim::FrameRecord frame_from_json(const nlohmann::json& object);

// At most kExcerptChars of bad input for a one-line message, in ASCII with control characters and
// other bytes escaped as JSON does, and "..." when cut. `quote`: as a JSON string, in quotes.
inline constexpr std::size_t kExcerptChars = 40;
std::string excerpt(std::string_view text, bool quote);
inline std::string quoted_excerpt(std::string_view text) { return excerpt(text, true); }
std::string excerpt(const nlohmann::json& value);

struct FrameFieldError {
  std::string what;
};

}  // namespace frame_log
