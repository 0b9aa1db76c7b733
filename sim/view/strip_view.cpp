#include "view/strip_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace view {
namespace {

constexpr std::uint16_t kFullScale = 4095;
constexpr int kWidestCell = 4;
constexpr int kNarrowestCell = 2;  // still holds a two-digit LED number

constexpr const char* kHideCursor = "\x1b[?25l";
constexpr const char* kShowCursor = "\x1b[?25h";
constexpr const char* kResetColours = "\x1b[0m";
constexpr const char* kEraseToEndOfLine = "\x1b[K";
constexpr const char* kClearScreenAndHome = "\x1b[2J\x1b[H";
constexpr const char* kNextLine = "\r\x1b[B";  // cursor down, which never scrolls
constexpr const char* kOutlineColour = "\x1b[38;2;128;128;128m";
constexpr const char* kHint = "Ctrl-C quits";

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

void append_cell(std::string& s, const Rgb& led, int width) {
  const std::uint8_t r = to_screen(led.r), g = to_screen(led.g), b = to_screen(led.b);
  if (r == 0 && g == 0 && b == 0) {
    s += kOutlineColour;
    s += '[';
    s.append(static_cast<std::size_t>(width - 2), ' ');
    s += ']';
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\x1b[48;2;%u;%u;%um", r, g, b);
    s += buf;
    s.append(static_cast<std::size_t>(width), ' ');
  }
  s += kResetColours;
}

std::string number_cell(std::size_t n, int width) {
  std::string text = std::to_string(n);
  const int pad = std::max(0, width - static_cast<int>(text.size()));
  return std::string(static_cast<std::size_t>(pad - pad / 2), ' ') + text +
         std::string(static_cast<std::size_t>(pad / 2), ' ');
}

std::string status_text(const Status& st, bool long_form) {
  std::string s;
  for (char c : st.effect) s.push_back(c >= ' ' && c <= '~' ? c : '?');
  char buf[64];
  std::snprintf(buf, sizeof buf, "  t=%.3f s", st.sim_seconds);
  s += buf;
  if (st.idle) {
    s += "  idle";
  } else if (st.realtime_factor && std::isfinite(*st.realtime_factor)) {
    std::snprintf(buf, sizeof buf, long_form ? "  %.2fx real time" : "  %.2fx",
                  *st.realtime_factor);
    s += buf;
  }
  if (!st.note.empty()) {
    s += "  ";
    for (char c : st.note) s.push_back(c >= ' ' && c <= '~' ? c : '?');
  }
  return s;
}

// A line of plain text, cut to the width.
std::string cut(std::string text, int columns) {
  if (static_cast<int>(text.size()) > columns)
    text.resize(static_cast<std::size_t>(std::max(0, columns)));
  return text;
}

}  // namespace

std::uint8_t to_screen(std::uint16_t channel_value) {
  static const auto table = make_screen_table();
  return table[std::min(channel_value, kFullScale)];
}

StripLayout fit_strip(std::size_t leds, int columns) {
  if (leds == 0) return {0, kWidestCell, 0};
  for (std::size_t rows = 1; rows <= leds; ++rows) {
    const std::size_t per_row = (leds + rows - 1) / rows;
    for (int width = kWidestCell; width >= kNarrowestCell; --width) {
      if (static_cast<long>(per_row) * (width + 1) - 1 <= columns)
        return {per_row, width, (leds + per_row - 1) / per_row};
    }
  }
  return {1, kNarrowestCell, leds};  // narrower than one cell: each line is cut
}

StripView::StripView(std::ostream& out) : out_(out) {}

StripView::~StripView() {
  if (drawn_) clear();
}

void StripView::draw(std::span<const Rgb> leds, const Status& status, int columns) {
  columns = std::max(columns, 1);
  const StripLayout layout = fit_strip(leds.size(), columns);
  std::vector<std::string> lines;
  for (std::size_t first = 0; first < leds.size(); first += layout.per_row) {
    const std::size_t end = std::min(leds.size(), first + layout.per_row);
    std::string cells, numbers;
    for (std::size_t i = first; i < end; ++i) {
      if (i != first) {
        cells += ' ';
        numbers += ' ';
      }
      append_cell(cells, leds[i], layout.cell_width);
      numbers += number_cell(i, layout.cell_width);
    }
    lines.push_back(std::move(cells));
    lines.push_back(cut(std::move(numbers), columns));
  }
  std::string status_line = status_text(status, true);
  if (static_cast<int>(status_line.size()) > columns) status_line = status_text(status, false);
  lines.push_back(cut(std::move(status_line), columns));
  lines.push_back(cut(kHint, columns));

  const int count = static_cast<int>(lines.size());
  std::string s;
  const bool in_place = drawn_ && columns == columns_ && count == lines_;
  if (!drawn_) {
    s += kHideCursor;
  } else if (in_place) {
    s += "\r\x1b[" + std::to_string(count) + "A";  // back to the block's first line
  } else {
    s += kClearScreenAndHome;
  }
  // The first block writes line feeds to make room below whatever is on screen; a block over an
  // old one, or on a cleared screen, only moves the cursor down.
  const char* next = drawn_ ? kNextLine : "\n";
  for (const std::string& line : lines) {
    s += line;
    s += kEraseToEndOfLine;
    s += next;
  }
  out_.write(s.data(), static_cast<std::streamsize>(s.size()));
  out_.flush();
  drawn_ = true;
  columns_ = columns;
  lines_ = count;
}

void StripView::clear() {
  out_ << kResetColours << kShowCursor;
  out_.flush();
  drawn_ = false;
}

}  // namespace view
