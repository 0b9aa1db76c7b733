#include "view/strip_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

namespace view {
namespace {

constexpr std::uint16_t kFullScale = 4095;
constexpr std::size_t kMaxEffectChars = 40;  // keeps the status line within 80 columns
constexpr int kBlockLines = 2;

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kResetColours = "\x1b[0m";
constexpr const char* kEraseToEndOfLine = "\x1b[K";

std::array<std::uint8_t, kFullScale + 1> make_screen_table() {
  std::array<std::uint8_t, kFullScale + 1> table{};
  for (std::size_t v = 0; v < table.size(); ++v) {
    const double light = static_cast<double>(v) / kFullScale;
    const double encoded =
        light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055;
    table[v] = static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255.0));
  }
  return table;
}

void append_cell(std::string& s, const Rgb& led) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "\x1b[48;2;%u;%u;%um  ", to_screen(led.r), to_screen(led.g),
                to_screen(led.b));
  s += buf;
  s += kResetColours;
}

void append_status(std::string& s, std::string_view effect, double sim_seconds,
                   double realtime_factor) {
  const std::string_view name = effect.substr(0, kMaxEffectChars);
  for (char c : name) {
    s.push_back(c >= ' ' && c <= '~' ? c : '?');
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "  t=%.3f s  ", sim_seconds);
  s += buf;
  if (std::isfinite(realtime_factor)) {
    std::snprintf(buf, sizeof buf, "%.2fx real time", realtime_factor);
    s += buf;
  } else {
    s += "--x real time";
  }
}

}  // namespace

std::uint8_t to_screen(std::uint16_t channel_value) {
  static const auto table = make_screen_table();
  return table[std::min(channel_value, kFullScale)];
}

StripView::StripView(std::ostream& out) : out_(out) {}

StripView::~StripView() {
  if (drawn_) clear();
}

void StripView::draw(std::span<const Rgb> leds, std::string_view effect, double sim_seconds,
                     double realtime_factor) {
  std::string s;
  if (drawn_) {
    s += "\r\x1b[" + std::to_string(kBlockLines) + "A";  // back to the block's first column
  } else {
    s += kHideCursor;
  }
  for (std::size_t i = 0; i < leds.size(); ++i) {
    if (i != 0) s.push_back(' ');
    append_cell(s, leds[i]);
  }
  s += kEraseToEndOfLine;
  s.push_back('\n');
  append_status(s, effect, sim_seconds, realtime_factor);
  s += kEraseToEndOfLine;
  s.push_back('\n');
  out_.write(s.data(), static_cast<std::streamsize>(s.size()));
  out_.flush();
  drawn_ = true;
}

void StripView::clear() {
  out_ << kResetColours << kShowCursor;
  out_.flush();
  drawn_ = false;
}

}  // namespace view
