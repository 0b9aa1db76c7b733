/*
 * Writes a latched frame exactly as compare::frame_line() words it.
 */
#include "frames_jsonl.h"

#include "compare/frame_json.h"

namespace boardsim {

void write_frame_json(std::ostream& out, const sim::FrameRecord& f) { out << compare::frame_line(f); }

}  // namespace boardsim
