/*
 * Turns a log into frame records, one line per call of next(): read_line() gathers the text, the
 * JSON parser and frame_from_json() decode it, and fail() reports a bad line as path and line
 * number. The line counter moves only once a line has been read, so read errors name line_ + 1.
 */
#include "compare/frame_log.h"

#include <zlib.h>

#include <nlohmann/json.hpp>

#include "compare/frame_json.h"

namespace compare {

FrameLog::FrameLog(std::string path) : path_(std::move(path)) {
  file_ = gzopen(path_.c_str(), "rb");
  if (!file_) throw InputError{path_ + ": cannot be read"};
}

FrameLog::~FrameLog() { gzclose(file_); }

void FrameLog::fail(std::uint64_t line, const std::string& what) const {
  throw InputError{path_ + ":" + std::to_string(line) + ": " + what};
}

bool FrameLog::read_line(std::string& out) {
  out.clear();
  char buffer[4096];
  for (;;) {
    // gzgets stores at most 4095 characters here, so a 5000-byte line arrives in two pieces,
    // joined until the newline shows up.
    if (!gzgets(file_, buffer, sizeof buffer)) break;
    out += buffer;
    if (!out.empty() && out.back() == '\n') {
      out.pop_back();
      return true;
    }
  }
  // gzgets returns null at the end and on an error alike; only gzerror tells them apart.
  int code = Z_OK;
  const char* message = gzerror(file_, &code);
  if (code == Z_BUF_ERROR) fail(line_ + 1, "the gzip stream is truncated");
  if (code == Z_ERRNO) fail(line_ + 1, "cannot be read");
  if (code != Z_OK) fail(line_ + 1, std::string("the gzip stream is damaged (") + message + ")");
  return !out.empty();  // a last line without a newline
}

std::optional<sim::FrameRecord> FrameLog::next() {
  std::string text;
  if (!read_line(text)) return std::nullopt;
  ++line_;
  if (text.empty()) fail(line_, "empty line (a frame log has one JSON object per line)");
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    fail(line_, "not JSON (byte " + std::to_string(e.byte) + ")");
  }
  try {
    return frame_from_json(object);
  } catch (const FrameFieldError& e) {
    fail(line_, e.what);
  }
}

}  // namespace compare
