/*
 * Turns the lines of a log into frame records and gives each failure the path, and the line number
 * where there is one. Each line is scanned by line_fault() before the JSON parser sees it, so the
 * parser gets only valid UTF-8 of limited depth. The parsed object then goes to frame_from_json().
 * A line that fails for a reason other than syntax is parsed a second time with a probe that finds
 * the number and its field.
 */
#include "frame_log/frame_log.h"

#include <nlohmann/json.hpp>

#include "frame_log/frame_json.h"
#include "sim/image/name_text.h"

namespace frame_log {
namespace {

// Finds, after a failed parse, which field held a number out of range: the key last seen at the
// top level of the object.
class NumberRangeProbe : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Stays empty when the line's outermost value is not an object.
  std::string top_key;
  bool out_of_range = false;
  std::string token;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  // Arrays count as levels too. In {"values":[1e999]} the number sits at depth 2 and top_key still
  // holds "values".
  bool start_object(std::size_t) override { return ++depth_, true; }
  bool key(string_t& name) override {
    if (depth_ == 1) top_key = name;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override { return ++depth_, true; }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string& last_token,
                   const nlohmann::detail::exception& error) override {
    // Returning false ends the parse, so the caller reads the outcome from these members.
    out_of_range = error.id == 406;  // "number overflow"
    token = last_token;
    return false;
  }

 private:
  int depth_ = 0;
};

}  // namespace

// One pass that follows strings only to keep brackets inside them out of the depth. Other syntax
// is left to the parser, including a closing bracket too many, which takes the depth below zero
// here.
std::string line_fault(std::string_view line) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    const auto at = [i] { return " (byte " + std::to_string(i + 1) + ")"; };
    if (c == '\0') return "a NUL byte" + at();
    // The length of the character in bytes, 0 if malformed. Stepping by whole characters means `c`
    // is always a first byte.
    const std::size_t n = sim::utf8_sequence_length(line.substr(i));
    if (n == 0) return "not UTF-8" + at();
    if (in_string) {
      // A character after a backslash is passed over, so an escaped quote does not end the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // The 33rd open bracket is the first one refused.
      if (++depth > FrameLog::kMaxDepth)
        return "nested deeper than " + std::to_string(FrameLog::kMaxDepth) + " levels" + at();
    } else if (c == ']' || c == '}') {
      --depth;
    }
    i += n;
  }
  return {};
}

FrameLog::FrameLog(std::string path) : path_(std::move(path)) {
  try {
    reader_ = std::make_unique<LineReader>(open_for_reading(path_));
  } catch (const LineError& e) {
    // Uses the member, since the parameter has been moved from.
    throw InputError{path_ + ": " + e.what};
  }
}

FrameLog::FrameLog(std::string path, std::unique_ptr<LineReader> reader)
    : path_(std::move(path)), reader_(std::move(reader)) {}

void FrameLog::fail(std::uint64_t line, const std::string& what) const {
  throw InputError{path_ + ":" + std::to_string(line) + ": " + what};
}

std::optional<sim::FrameRecord> FrameLog::next() {
  std::string text;
  try {
    if (!reader_->next(text)) return std::nullopt;
  } catch (const LineError& e) {
    // The line that failed has not been counted yet, hence the one added.
    fail(line_ + 1, e.what);
  }
  ++line_;
  if (text.empty()) fail(line_, "empty line (a frame log has one JSON object per line)");
  if (const std::string fault = line_fault(text); !fault.empty()) fail(line_, fault);
  nlohmann::json object;
  try {
    // parse_error derives from the general exception, so it has to be caught first. A number too
    // large for a double, such as 1e999, arrives in the second handler.
    object = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    fail(line_, "not JSON (byte " + std::to_string(e.byte) + ")");
  } catch (const nlohmann::json::exception&) {
    NumberRangeProbe probe;
    nlohmann::json::sax_parse(text, &probe);
    if (!probe.out_of_range) fail(line_, "not JSON");
    const std::string where =
        probe.top_key.empty() ? "" : " in field " + quoted_excerpt(probe.top_key);
    fail(line_, "the number " + excerpt(probe.token, false) + where + " is out of range");
  }
  try {
    return frame_from_json(object);
  } catch (const FrameFieldError& e) {
    fail(line_, e.what);
  }
}

}  // namespace frame_log
