#include "html/show_page.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "html/player_template.h"

namespace html {
namespace {

constexpr std::string_view kPlaceholder = "@SHOW_DATA@";

// A JSON string that is also safe inside a <script> element: no '<', so no "</script>".
std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string json_number(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9f", std::isfinite(value) ? value : 0.0);
  return buf;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
    if (n > 2) v |= bytes[i + 2];
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += n > 1 ? kDigits[(v >> 6) & 63] : '=';
    out += n > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

// Frame times as whole nanoseconds, each as the step from the one before, so that a frame costs
// a few characters and the sum stays exact.
std::string time_steps(const std::vector<double>& times_s) {
  std::string out = "[";
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < times_s.size(); ++i) {
    const auto ns = static_cast<std::int64_t>(std::llround(times_s[i] * 1e9));
    out += (i ? "," : "") + std::to_string(ns - previous);
    previous = ns;
  }
  return out + "]";
}

std::string index_steps(const std::vector<std::uint64_t>& indices) {
  std::string out = "[";
  std::int64_t previous = -1;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const auto index = static_cast<std::int64_t>(indices[i]);
    out += (i ? "," : "") + std::to_string(index - previous);
    previous = index;
  }
  return out + "]";
}

std::string show_json(const Show& show) {
  std::string out = "{\"title\":" + json_string(show.title) +
                    ",\"board\":" + json_string(show.board) +
                    ",\"leds\":" + std::to_string(show.leds) +
                    ",\"end\":" + json_number(show.end_s) + ",\"effects\":[";
  for (std::size_t i = 0; i < show.effects.size(); ++i) {
    const ShowEffect& e = show.effects[i];
    out += std::string(i ? "," : "") + "{\"name\":" + json_string(e.name) +
           ",\"start\":" + json_number(e.start_s) + ",\"end\":" + json_number(e.end_s) + "}";
  }
  out += "],\"dt\":" + time_steps(show.times_s) + ",\"di\":" + index_steps(show.indices);
  return out + ",\"rgb\":\"" + base64(show.rgb) + "\"}";
}

}  // namespace

std::string destination_error(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending == ".html" || ending == ".htm") return {};
  return "unknown page type '" + path.extension().string() + "' for " + path.string() +
         " (use .html)";
}

std::string render_page(const Show& show) {
  std::string page(kPlayerTemplate);
  const std::size_t at = page.find(kPlaceholder);
  if (at != std::string::npos) page.replace(at, kPlaceholder.size(), show_json(show));
  return page;
}

std::string write_page(const Show& show, const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return path.string() + ": cannot be written";
  out << render_page(show);
  out.close();
  if (!out) return path.string() + ": cannot be written";
  return {};
}

}  // namespace html
