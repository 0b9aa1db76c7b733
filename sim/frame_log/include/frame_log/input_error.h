#pragma once
// A frame log (or another input) that cannot be read or does not fit the run; the message is one
// line that names the file (and the line, for a log) and what is wrong.
#include <string>

namespace frame_log {

struct InputError {
  std::string message;
};

}  // namespace frame_log
