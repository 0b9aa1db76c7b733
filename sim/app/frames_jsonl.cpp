/*
 * Writes a latched frame as one line of JSON, optionally with the injected faults spliced in.
 */
#include "frames_jsonl.h"

#include "compare/frame_json.h"

namespace boardsim {

void write_frame_json(std::ostream& out, const sim::FrameRecord& f) { out << compare::frame_line(f); }

void write_frame_json(std::ostream& out, const sim::FrameRecord& f, const std::vector<std::string>& faults) {
  std::string line = compare::frame_line(f);
  if (!faults.empty()) {
    line.resize(line.size() - 2);  // the closing brace and the newline
    // With the replace handler, a spec that is not valid UTF-8 gets replacement characters instead
    // of making dump() throw.
    line += ",\"faults\":" + nlohmann::json(faults).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}\n";
  }
  out << line;
}

}  // namespace boardsim
