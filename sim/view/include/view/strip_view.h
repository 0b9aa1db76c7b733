#pragma once
// The LED strip on a terminal: one coloured cell per LED with its number below, a status line with
// the effect, the simulated time, the speed and the real-time factor, and the keys. Drawn with ANSI
// escapes in 24-bit or 256 colours, or in letters where colour is not wanted, fitted to the
// terminal's width, and redrawn in place: after the first drawing no line feed is written, so the
// terminal never scrolls.
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace view {

struct Rgb {
  std::uint16_t r, g, b;  // 12-bit driver channel values, 0..4095
};

// A driver channel value to an 8-bit screen value. The drivers' PWM is linear in light and a
// screen is not, so the value goes through the sRGB encoding curve. Values above 4095 count as
// full scale.
std::uint8_t to_screen(std::uint16_t channel_value);

// The screen value a cell shows for a channel: 0 for an unlit channel; a lit one through
// to_screen() and lifted so that the dimmest lit value is still plainly seen (kDimmestLit) on a
// dark terminal, keeping the order of all values.
inline constexpr std::uint8_t kDimmestLit = 64;
std::uint8_t to_cell(std::uint16_t channel_value);

// How cells are coloured: 24-bit colour, the 256-colour palette, or no colour at all (a lit LED
// is a letter for its colour, capital when bright).
enum class Colours { kTrueColour, kPalette256, kLetters };
// From the environment's NO_COLOR, TERM and COLORTERM (each may be null): NO_COLOR (set, not
// empty) or a dumb or unset TERM give letters; COLORTERM truecolor or 24bit gives 24-bit colour;
// any other terminal the 256-colour palette.
Colours colours_for(const char* no_color, const char* term, const char* colorterm);

// How the strip fits `columns`: `per_row` LEDs in each row of cells, each cell `cell_width` columns
// wide, one column between cells. Wide cells first; two or more rows when one does not fit.
struct StripLayout {
  std::size_t per_row;
  int cell_width;
  std::size_t rows;
};
StripLayout fit_strip(std::size_t leds, int columns);

struct Status {
  std::string_view effect;
  double sim_seconds = 0;
  std::optional<double> speed;            // the pace asked for, times real time; shown when set
  std::optional<double> realtime_factor;  // shown only when set
  bool idle = false;                      // the image idles: its last frame stays
  bool paused = false;                    // the user paused the run
  std::string_view note;                  // anything else worth a word, shown last
  std::string_view keys = "q quits  space pauses  +/- speed";  // the last line
};

// Whether the terminal named by TERM moves the cursor (not "dumb", and TERM set).
bool cursor_moves(const char* term);

class StripView {
 public:
  // Without `moves_cursor`, nothing but text and colours is written: see draw().
  explicit StripView(std::ostream& out, Colours colours = Colours::kTrueColour,
                     bool moves_cursor = true);
  // Restores the terminal if the last draw was not followed by clear().
  ~StripView();

  StripView(const StripView&) = delete;
  StripView& operator=(const StripView&) = delete;

  // Draws the block for a terminal `columns` wide. The first drawing writes its lines; later ones
  // move the cursor back to the block's first line and rewrite each line, erasing to its end, so
  // nothing is blanked first and nothing flickers. When the width or the block's height changed
  // (a resized terminal reflows what is on it), the screen is cleared and the block starts at its
  // top. An unlit LED is an outline in mid grey, seen on dark and light terminals alike. Control
  // characters in the effect name are shown as '?'. When the status line is too long, "real time"
  // goes first, then the effect name is shortened (ending in "..."), so the time and the speed
  // stay; every line is cut to the width. A terminal that does not move the cursor gets a new block
  // below the last one only when the effect, the speed, the state or the width changed.
  void draw(std::span<const Rgb> leds, const Status& status, int columns);

  // Resets the colours and shows the cursor; the last drawing stays on screen above the cursor,
  // and the next draw() starts a new block below it.
  void clear();

 private:
  void draw_below(const std::vector<std::string>& lines, const Status& status, int columns);

  std::ostream& out_;
  Colours colours_;
  bool moves_cursor_;
  std::string shown_;  // without cursor movement: what the last block showed, but the time
  bool drawn_ = false;  // a block is on screen and the cursor is hidden
  int columns_ = 0;     // of the block on screen
  int lines_ = 0;
};

}  // namespace view
