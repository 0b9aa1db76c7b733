#include "view/strip_view.h"

#include <algorithm>
#include <array>
#include <cctype>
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
constexpr const char* kOutlinePaletteColour = "\x1b[38;5;244m";  // the palette's grey nearest 128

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

// The nearest level of the 256-colour palette's 6x6x6 cube (0, 95, 135, ..., 255); a lit value
// never falls to the cube's dark level.
int cube_level(std::uint8_t v) {
  if (v == 0) return 0;
  if (v < 115) return 1;
  return std::min(5, (v - 115) / 40 + 2);
}

// A lit LED as letters: R, G, B, or their mixtures Y, C, M, W, for the colours near the brightest
// one; capital when that is above half the screen's range.
char letter_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::uint8_t top = std::max({r, g, b});
  const auto near = [&](std::uint8_t v) { return v > 0 && v * 2 >= top; };
  static constexpr char kLetters[] = " BGCRMYW";  // index: red 4, green 2, blue 1
  const char c = kLetters[(near(r) ? 4 : 0) + (near(g) ? 2 : 0) + (near(b) ? 1 : 0)];
  return top >= 128 ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void append_cell(std::string& s, const Rgb& led, int width, Colours colours) {
  const std::uint8_t r = to_cell(led.r), g = to_cell(led.g), b = to_cell(led.b);
  const auto w = static_cast<std::size_t>(width);
  if (r == 0 && g == 0 && b == 0) {
    if (colours == Colours::kTrueColour) s += kOutlineColour;
    if (colours == Colours::kPalette256) s += kOutlinePaletteColour;
    s += '[';
    s.append(w - 2, ' ');
    s += ']';
  } else if (colours == Colours::kLetters) {
    s.append(w, letter_of(r, g, b));
    return;
  } else {
    char buf[32];
    if (colours == Colours::kTrueColour)
      std::snprintf(buf, sizeof buf, "\x1b[48;2;%u;%u;%um", r, g, b);
    else
      std::snprintf(buf, sizeof buf, "\x1b[48;5;%dm",
                    16 + 36 * cube_level(r) + 6 * cube_level(g) + cube_level(b));
    s += buf;
    s.append(w, ' ');
  }
  if (colours != Colours::kLetters) s += kResetColours;
}

std::string number_cell(std::size_t n, int width) {
  std::string text = std::to_string(n);
  const int pad = std::max(0, width - static_cast<int>(text.size()));
  return std::string(static_cast<std::size_t>(pad - pad / 2), ' ') + text +
         std::string(static_cast<std::size_t>(pad / 2), ' ');
}

// The texts shown are valid UTF-8 (names come escaped from the caller): only a control character
// that slipped through is replaced, so that nothing can move the cursor.
std::string printable(std::string_view text) {
  std::string s;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    s.push_back(u < 0x20 || u == 0x7f ? '?' : c);
  }
  return s;
}

// Characters, not bytes, as the terminal lays them out.
std::size_t chars(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The first `n` characters of `text`.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == n) return std::string(text.substr(0, i));
  }
  return std::string(text);
}

// The last `n` characters of `text`.
std::string last_chars(std::string_view text, std::size_t n) {
  const std::size_t total = chars(text);
  if (total <= n) return std::string(text);
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen++ == total - n) return std::string(text.substr(i));
  }
  return {};
}

// A speed as the keys step it: "2x", "64x", and below 1 as a fraction, "1/64x".
std::string speed_text(double speed) {
  char buf[32];
  const double inverse = 1.0 / speed;
  if (speed < 1 && inverse == std::floor(inverse) && inverse < 1e9)
    std::snprintf(buf, sizeof buf, "1/%.0fx", inverse);
  else
    std::snprintf(buf, sizeof buf, "%gx", speed);
  return buf;
}

// Everything after the effect name.
std::string status_tail(const Status& st, bool long_form) {
  std::string s;
  char buf[64];
  std::snprintf(buf, sizeof buf, "  t=%.3f s", st.sim_seconds);
  s += buf;
  if (st.idle) {
    s += "  idle";
  } else if (st.paused) {
    s += "  paused";
  } else {
    if (st.speed) {
      s += "  speed " + speed_text(*st.speed);
    }
    if (st.realtime_factor && std::isfinite(*st.realtime_factor)) {
      std::snprintf(buf, sizeof buf, long_form ? "  %.2fx real time" : "  %.2fx",
                    *st.realtime_factor);
      s += buf;
    }
  }
  if (!st.note.empty()) s += "  " + printable(st.note);
  return s;
}

// The status line within `columns`: the long form, else the short one, else the short one with the
// effect name cut down to what is left (at least a few letters and the dots). Names differ at their
// ends (breath_fresh_Red, ChasingEffect_Red): a cut name keeps its end, and its first letters when
// there is room for them.
std::string status_text(const Status& st, int columns) {
  const std::string effect = printable(st.effect);
  const std::size_t name = chars(effect);
  std::string tail = status_tail(st, true);
  if (name + tail.size() <= static_cast<std::size_t>(columns)) return effect + tail;
  tail = status_tail(st, false);
  if (name + tail.size() <= static_cast<std::size_t>(columns)) return effect + tail;
  constexpr std::size_t kShortestName = 4;
  const auto width = static_cast<std::size_t>(std::max(0, columns));
  const std::size_t room =
      std::max(kShortestName + 3, width > tail.size() ? width - tail.size() : 0);
  if (name <= room) return effect + tail;
  constexpr std::size_t kRoomForAStart = 16;
  constexpr std::size_t kStart = 4;
  const std::size_t start = room >= kRoomForAStart ? kStart : 0;
  return first_chars(effect, start) + "..." + last_chars(effect, room - 3 - start) + tail;
}

// A line of plain text, cut to the width.
std::string cut(const std::string& text, int columns) {
  return first_chars(text, static_cast<std::size_t>(std::max(0, columns)));
}

}  // namespace

std::uint8_t to_screen(std::uint16_t channel_value) {
  static const auto table = make_screen_table();
  return table[std::min(channel_value, kFullScale)];
}

std::uint8_t to_cell(std::uint16_t channel_value) {
  if (channel_value == 0) return 0;
  return static_cast<std::uint8_t>(kDimmestLit +
                                   (to_screen(channel_value) * (255 - kDimmestLit) + 127) / 255);
}

Colours colours_for(const char* no_color, const char* term, const char* colorterm) {
  if (no_color != nullptr && *no_color != '\0') return Colours::kLetters;
  if (term == nullptr || *term == '\0' || std::string_view(term) == "dumb")
    return Colours::kLetters;
  if (colorterm != nullptr &&
      (std::string_view(colorterm) == "truecolor" || std::string_view(colorterm) == "24bit"))
    return Colours::kTrueColour;
  return Colours::kPalette256;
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

bool cursor_moves(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

StripView::StripView(std::ostream& out, Colours colours, bool moves_cursor)
    : out_(out), colours_(colours), moves_cursor_(moves_cursor) {}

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
      append_cell(cells, leds[i], layout.cell_width, colours_);
      numbers += number_cell(i, layout.cell_width);
    }
    lines.push_back(std::move(cells));
    lines.push_back(cut(numbers, columns));
  }
  lines.push_back(cut(status_text(status, columns), columns));
  lines.push_back(cut(printable(status.keys), columns));

  if (!moves_cursor_) return draw_below(lines, status, columns);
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

// Without cursor movement a block goes below the last one: one when the effect, the pace or the
// state changes, not one a moment.
void StripView::draw_below(const std::vector<std::string>& lines, const Status& status,
                           int columns) {
  std::string what(status.effect);
  for (const std::string_view part :
       {std::string_view(status.idle ? "idle" : status.paused ? "paused" : "playing"),
        std::string_view(status.note)})
    what.append("\n").append(part);
  what += '\n' + (status.speed ? speed_text(*status.speed) : "") + '\n' + std::to_string(columns);
  if (drawn_ && what == shown_) return;
  shown_ = what;
  std::string s;
  for (const std::string& line : lines) s += line + '\n';
  out_.write(s.data(), static_cast<std::streamsize>(s.size()));
  out_.flush();
  drawn_ = true;
}

void StripView::clear() {
  if (colours_ != Colours::kLetters) out_ << kResetColours;
  if (moves_cursor_) out_ << kShowCursor;
  out_.flush();
  drawn_ = false;
}

}  // namespace view
