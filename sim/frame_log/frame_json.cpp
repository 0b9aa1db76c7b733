/*
 * Writes a frame record as one line of JSON and builds a record back from a parsed object. An
 * ordered object keeps the fields in the order they are assigned when writing. When reading, every
 * field is looked up and its type tested before its value is taken, and a failed test throws
 * FrameFieldError. The messages quote bad input through the excerpt functions, which escape it
 * first and then cut it.
 */
#include "frame_log/frame_json.h"

#include <cmath>

namespace frame_log {
namespace {

using nlohmann::json;

constexpr const char* kDotCorrection = "dc";
constexpr const char* kGrayscale = "gs";

// The reference returned points into `object` and lasts no longer than it does.
const json& field(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end()) throw FrameFieldError{std::string("missing field \"") + name + "\""};
  return *it;
}

[[noreturn]] void wrong_type(const char* name, const char* wanted, const json& value) {
  throw FrameFieldError{std::string("field \"") + name + "\" is " + value.type_name() + ", not " +
                        wanted};
}

std::uint64_t unsigned_field(const json& object, const char* name) {
  const json& v = field(object, name);
  if (!v.is_number_unsigned()) wrong_type(name, "a non-negative integer", v);
  return v.get<std::uint64_t>();
}

// Counts bytes, which is enough because the callers pass pure ASCII; an escape may still be cut in
// the middle.
std::string cut(std::string text) {
  if (text.size() > kExcerptChars) text.replace(kExcerptChars, std::string::npos, "...");
  return text;
}

// Bytes that are not UTF-8 come out as an escaped replacement character; the default handler would
// throw while an error message is being built.
std::string ascii(const json& value) {
  return value.dump(-1, ' ', true, json::error_handler_t::replace);
}

}  // namespace

std::string excerpt(std::string_view text, bool quote) {
  // Never more than it can show: the rest of a long text is not looked at.
  const std::string_view head = text.substr(0, kExcerptChars + 1);
  // The text becomes a JSON string value and is not parsed. Its dump has a quote at each end,
  // which the next step takes off.
  const std::string spelled = ascii(json(std::string(head)));
  std::string inner = spelled.substr(1, spelled.size() - 2);
  // The limit applies to the escaped form: 30 newlines are spelled in 60 characters and cut to 40
  // before the dots are added.
  if (inner.size() > kExcerptChars || head.size() < text.size())
    inner.replace(std::min(inner.size(), kExcerptChars), std::string::npos, "...");
  return quote ? "\"" + inner + "\"" : inner;
}

std::string excerpt(const json& value) { return cut(ascii(value)); }

std::string frame_line(const sim::FrameRecord& f) {
  nlohmann::ordered_json object;
  object["index"] = f.index;
  object["cycle"] = f.cycle;
  // Nanoseconds are finer than a cycle at the board's clocks; the rest would only be noise.
  const double rounded = std::round(f.time_s * 1e9) / 1e9;
  // A non-finite number would be dumped as null, which frame_from_json() refuses as a time.
  object["time_s"] = std::isfinite(rounded) ? rounded : f.time_s;  // too large to round: as it is
  object["kind"] = f.kind == chain::FrameKind::kGrayscale ? kGrayscale : kDotCorrection;
  object["values"] = f.values;
  object["effect"] = f.effect;
  // Names are valid UTF-8 from the image reader; replace rather than throw should one not be.
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The first failing check decides the message. Fields not asked for here are ignored, so a line
// with "faults" reads back as the plain frame.
sim::FrameRecord frame_from_json(const json& object) {
  if (!object.is_object())
    throw FrameFieldError{std::string("a JSON ") + object.type_name() + ", not an object"};
  sim::FrameRecord f{};
  f.index = unsigned_field(object, "index");
  f.cycle = unsigned_field(object, "cycle");
  const json& time = field(object, "time_s");
  if (!time.is_number()) wrong_type("time_s", "a number", time);
  f.time_s = time.get<double>();
  // Negated so that a NaN would fail too.
  if (!(f.time_s >= 0))
    throw FrameFieldError{"field \"time_s\" is " + excerpt(time) + ", not a time (seconds from 0)"};
  const json& kind = field(object, "kind");
  if (!kind.is_string()) wrong_type("kind", "a string", kind);
  if (kind == kGrayscale)
    f.kind = chain::FrameKind::kGrayscale;
  else if (kind == kDotCorrection)
    f.kind = chain::FrameKind::kDotCorrection;
  else
    throw FrameFieldError{"field \"kind\" is " +
                          quoted_excerpt(kind.get_ref<const std::string&>()) +
                          ", not \"dc\" or \"gs\""};
  const json& values = field(object, "values");
  if (!values.is_array()) wrong_type("values", "an array", values);
  f.values.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The type is tested before the value is fetched, and the bound makes the later conversion to
    // int lossless: 65535 passes, 65536 and -1 do not.
    if (!values[i].is_number_unsigned() || values[i].get<std::uint64_t>() > 0xFFFF)
      throw FrameFieldError{"values[" + std::to_string(i) + "] is " + excerpt(values[i]) +
                            ", not a channel value"};
    f.values.push_back(values[i].get<int>());
  }
  const json& effect = field(object, "effect");
  if (!effect.is_string()) wrong_type("effect", "a string", effect);
  f.effect = effect.get<std::string>();
  return f;
}

// Extends the finished text, so it depends on the other overload ending in a brace and a newline:
// {...,"effect":"x"} becomes {...,"effect":"x","faults":["a"]}.
std::string frame_line(const sim::FrameRecord& frame, const std::vector<std::string>& faults) {
  std::string line = frame_line(frame);
  if (!faults.empty()) {
    line.resize(line.size() - 2);  // the closing brace and the newline
    line += ",\"faults\":" +
            nlohmann::json(faults).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
            "}\n";
  }
  return line;
}

}  // namespace frame_log
