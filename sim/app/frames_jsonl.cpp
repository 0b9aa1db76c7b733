#include "frames_jsonl.h"

#include <cstdio>
#include <string>

namespace boardsim {
namespace {

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void write_frame_json(std::ostream& out, const sim::FrameRecord& f) {
  char time[32];
  std::snprintf(time, sizeof time, "%.9f", f.time_s);
  out << "{\"index\":" << f.index << ",\"cycle\":" << f.cycle << ",\"time_s\":" << time << ",\"kind\":\""
      << (f.kind == chain::FrameKind::kGrayscale ? "gs" : "dc") << "\",\"values\":[";
  for (std::size_t i = 0; i < f.values.size(); ++i) out << (i ? "," : "") << f.values[i];
  out << "],\"effect\":" << json_string(f.effect) << "}\n";
}

}  // namespace boardsim
