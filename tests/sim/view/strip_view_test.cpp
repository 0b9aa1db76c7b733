#include "view/strip_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "terminal_text.h"

namespace {

using view::Rgb;
using view::StripView;
using view::to_screen;

TEST(ToScreen, EndsAndMidpointOfTheDisplayCurve) {
  EXPECT_EQ(to_screen(0), 0);
  EXPECT_EQ(to_screen(4095), 255);
  EXPECT_EQ(to_screen(5000), 255);  // out of range counts as full scale
  // Half the light is well above half the screen value: 0.5 linear is 188 in sRGB.
  EXPECT_EQ(to_screen(2048), 188);
  // The dimmest step still shows (the curve's linear toe, not a power law's flat start).
  EXPECT_EQ(to_screen(1), 1);
  for (std::uint16_t v = 1; v <= 4095; ++v) {
    ASSERT_GE(to_screen(v), to_screen(static_cast<std::uint16_t>(v - 1))) << v;
  }
}

TEST(ToCell, ALitChannelIsPlainlySeenAndTheOrderOfValuesStays) {
  EXPECT_EQ(view::to_cell(0), 0);
  EXPECT_GE(view::to_cell(1), view::kDimmestLit) << "the dimmest lit value is no near-black";
  EXPECT_EQ(view::to_cell(4095), 255);
  for (std::uint16_t v = 2; v <= 4095; ++v) ASSERT_GE(view::to_cell(v), view::to_cell(v - 1)) << v;
  EXPECT_GT(view::to_cell(2048), view::to_cell(64)) << "the breath's shades stay apart";
}

TEST(ColoursFor, NoColourAndDumbTerminalsGetLettersTrueColourOnlyWhenSaid) {
  using view::Colours;
  const struct {
    const char *no_color, *term, *colorterm;
    Colours colours;
  } cases[] = {
      {nullptr, "xterm-256color", "truecolor", Colours::kTrueColour},
      {nullptr, "xterm-256color", "24bit", Colours::kTrueColour},
      {nullptr, "xterm-256color", nullptr, Colours::kPalette256},
      {nullptr, "screen", "", Colours::kPalette256},
      {"1", "xterm-256color", "truecolor", Colours::kLetters},
      {"", "xterm-256color", "truecolor", Colours::kTrueColour},  // an empty NO_COLOR is unset
      {nullptr, "dumb", "truecolor", Colours::kLetters},
      {nullptr, nullptr, nullptr, Colours::kLetters},
  };
  for (const auto& c : cases)
    EXPECT_EQ(view::colours_for(c.no_color, c.term, c.colorterm), c.colours)
        << (c.no_color ? c.no_color : "-") << " " << (c.term ? c.term : "-") << " "
        << (c.colorterm ? c.colorterm : "-");
}

TEST(FitStrip, WideCellsWhenTheyFitOtherwiseNarrowerOrMoreRows) {
  struct Case {
    std::size_t leds;
    int columns;
    std::size_t per_row;
    int cell_width;
    std::size_t rows;
  };
  const Case cases[] = {
      {16, 120, 16, 4, 1}, {16, 79, 16, 4, 1},  // 16 cells of 4 and 15 gaps
      {16, 78, 16, 3, 1},  {16, 47, 16, 2, 1}, {16, 46, 8, 4, 2}, {16, 40, 8, 4, 2},
      {16, 20, 6, 2, 3},   {8, 40, 8, 4, 1},   {8, 10, 3, 2, 3},  {16, 1, 1, 2, 16},
  };
  for (const Case& c : cases) {
    const view::StripLayout l = view::fit_strip(c.leds, c.columns);
    EXPECT_EQ(l.per_row, c.per_row) << c.leds << " LEDs in " << c.columns;
    EXPECT_EQ(l.cell_width, c.cell_width) << c.leds << " LEDs in " << c.columns;
    EXPECT_EQ(l.rows, c.rows) << c.leds << " LEDs in " << c.columns;
  }
}

view::Status st(std::string_view effect, double t = 0, std::optional<double> factor = {},
                bool idle = false, std::string_view note = {}) {
  view::Status s;
  s.effect = effect;
  s.sim_seconds = t;
  s.realtime_factor = factor;
  s.idle = idle;
  s.note = note;
  return s;
}

const std::vector<Rgb> kStrip = {{4095, 0, 0}, {0, 2048, 4095}, {0, 0, 0}};

TEST(StripView, FirstDrawWritesTheBlockAndLaterDrawsRewriteItWithoutALineFeed) {
  std::ostringstream out;
  StripView v(out);
  v.draw(kStrip, st("breath_fresh_Red", 1.5, 0.98), 80);
  const std::string first = out.str();
  EXPECT_EQ(first.rfind("\x1b[?25l", 0), 0u) << "the cursor is hidden";
  // Lit cells in their colour, the unlit one as a grey outline; numbers below; status; the hint.
  EXPECT_NE(first.find("\x1b[48;2;255;0;0m    \x1b[0m \x1b[48;2;0;205;255m    \x1b[0m "
                       "\x1b[38;2;128;128;128m[  ]\x1b[0m\x1b[K\n"),
            std::string::npos);
  EXPECT_EQ(visible(first),
            "          [  ]\n  0    1    2 \nbreath_fresh_Red  t=1.500 s  0.98x real time\n"
            "q quits  space pauses  +/- speed\n");

  out.str("");
  v.draw(kStrip, st("ChasingEffect_Red", 12.3456, std::nullopt, false, "a note"), 80);
  const std::string again = out.str();
  EXPECT_EQ(again.rfind("\r\x1b[4A", 0), 0u) << "back to the block's first line";
  EXPECT_EQ(again.find('\n'), std::string::npos);
  EXPECT_NE(visible(again).find("ChasingEffect_Red  t=12.346 s  a note\r"), std::string::npos)
      << "no factor unless given";

  out.str("");
  v.draw(kStrip, st("ChasingEffect_Red", 13.0, 1.0, true), 80);
  EXPECT_NE(visible(out.str()).find("t=13.000 s  idle\r"), std::string::npos)
      << "idle instead of the factor";

  out.str("");
  v.draw(kStrip, st("breath_fresh_Red", 1.5, 0.98), 40);
  EXPECT_NE(visible(out.str()).find("breath_fresh_Red  t=1.500 s  0.98x\r"), std::string::npos)
      << "the short form on a narrow terminal";
}

// On a narrow terminal the name gives way, so the time and the pace stay in view.
TEST(StripView, TheStatusLineShortensTheEffectNameFirst) {
  const std::vector<Rgb> strip(16, Rgb{0, 0, 0});
  view::Status s = st("breath_fresh_BreathingWithCorlorChanging", 12.5, 0.99);
  s.speed = 2;
  const struct {
    int columns;
    std::string line;
  } cases[] = {
      {100, "breath_fresh_BreathingWithCorlorChanging  t=12.500 s  speed 2x  0.99x real time"},
      {70, "breath_fresh_BreathingWithCorlorChanging  t=12.500 s  speed 2x  0.99x"},
      // The end of a cut name stays (the effects differ there), with its start when there is room.
      {45, "brea...rChanging  t=12.500 s  speed 2x  0.99x"},
      {40, "...Changing  t=12.500 s  speed 2x  0.99x"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    StripView v(out);
    v.draw(strip, s, c.columns);
    std::string lines = visible(out.str());
    EXPECT_NE(lines.find("\n" + c.line + "\n"), std::string::npos) << c.columns << "\n" << lines;
  }
  // A name is laid out by characters: one outside ASCII stays whole, a control byte cannot reach
  // the terminal, and the cut keeps the time in view.
  view::Status named =
      st("breath_fresh_BreathingWithCorlor_Gr\xc3\xbcn_\xef\xbf\xbd_\x07", 12.5, 0.99);
  named.speed = 2;
  for (const auto& [columns, line] :
       {std::pair{100, std::string("breath_fresh_BreathingWithCorlor_Gr\xc3\xbcn_\xef\xbf\xbd_?"
                                   "  t=12.500 s  speed 2x  0.99x real time")},
        std::pair{40, std::string("...Gr\xc3\xbcn_\xef\xbf\xbd_?  t=12.500 s  "
                                  "speed 2x  0.99x")}}) {
    std::ostringstream out;
    StripView(out).draw(strip, named, columns);
    const std::string lines = visible(out.str());
    EXPECT_NE(lines.find("\n" + line + "\n"), std::string::npos) << columns << "\n" << lines;
  }
  view::Status paused = st("ChasingEffect_Green", 3.0, 1.0);
  paused.speed = 1;
  paused.paused = true;
  std::ostringstream out;
  StripView(out).draw(strip, paused, 80);
  EXPECT_NE(visible(out.str()).find("\nChasingEffect_Green  t=3.000 s  paused\n"),
            std::string::npos)
      << out.str();
}

// The speeds the keys step through, 1/64x to 64x, as the status line names them.
TEST(StripView, SpeedsBelowOneAreFractions) {
  const struct {
    double speed;
    const char* shown;
  } cases[] = {{64, "speed 64x"}, {1, "speed 1x"}, {0.5, "speed 1/2x"}, {1.0 / 64, "speed 1/64x"},
               {0.3, "speed 0.3x"}, {2.5, "speed 2.5x"}};
  for (const auto& c : cases) {
    view::Status s = st("breath_fresh_Red", 1.0, std::nullopt);
    s.speed = c.speed;
    std::ostringstream out;
    StripView(out).draw(kStrip, s, 100);
    EXPECT_NE(visible(out.str()).find(std::string("t=1.000 s  ") + c.shown + "\n"),
              std::string::npos)
        << c.speed << "\n" << visible(out.str());
  }
}

// A terminal that does not move the cursor gets text only: a new block below the last one when
// what it names changes (the effect, the state, the speed), not as the time goes on.
TEST(StripView, WithoutCursorMovementBlocksFollowEachOtherAsText) {
  std::ostringstream out;
  StripView v(out, view::Colours::kLetters, false);
  v.draw(kStrip, st("breath_fresh_Red", 1.5, 0.98), 80);
  v.draw(kStrip, st("breath_fresh_Red", 1.7, 0.99), 80);
  v.draw(kStrip, st("breath_fresh_Green", 2.5, 0.99), 80);
  v.draw(kStrip, st("breath_fresh_Green", 2.6, 1.0, true), 80);
  v.clear();
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos) << out.str();
  const std::string blocks = out.str();
  EXPECT_EQ(blocks,
            "RRRR CCCC [  ]\n  0    1    2 \nbreath_fresh_Red  t=1.500 s  0.98x real time\n"
            "q quits  space pauses  +/- speed\n"
            "RRRR CCCC [  ]\n  0    1    2 \nbreath_fresh_Green  t=2.500 s  0.99x real time\n"
            "q quits  space pauses  +/- speed\n"
            "RRRR CCCC [  ]\n  0    1    2 \nbreath_fresh_Green  t=2.600 s  idle\n"
            "q quits  space pauses  +/- speed\n");
}

// Without 24-bit colour the lit LEDs still stand out: palette colours, or letters without colour.
TEST(StripView, PaletteAndLetterCellsShowWhichLedsAreLit) {
  const std::vector<Rgb> strip = {{4095, 0, 0}, {0, 2048, 4095}, {0, 3, 0}, {0, 0, 0}};
  std::ostringstream palette, letters;
  StripView(palette, view::Colours::kPalette256).draw(strip, st("x"), 80);
  StripView(letters, view::Colours::kLetters).draw(strip, st("x"), 80);
  EXPECT_EQ(palette.str().find("38;2;"), std::string::npos);
  EXPECT_EQ(palette.str().find("48;2;"), std::string::npos);
  // Red, a light blue, a dim green that is not black (the cube's first level), an outline in grey.
  EXPECT_NE(palette.str().find(
                "\x1b[48;5;196m    \x1b[0m \x1b[48;5;45m    \x1b[0m \x1b[48;5;22m    \x1b[0m "
                "\x1b[38;5;244m[  ]\x1b[0m"),
            std::string::npos)
      << palette.str();
  EXPECT_EQ(letters.str().find('m'), std::string::npos) << "no colour at all: " << letters.str();
  EXPECT_NE(letters.str().find("RRRR CCCC gggg [  ]"), std::string::npos) << letters.str();
}

TEST(StripView, EveryLineFitsTheWidthAndAResizeRedrawsFromTheTopOfAClearedScreen) {
  const std::vector<Rgb> strip(16, Rgb{0, 0, 0});
  std::ostringstream out;
  StripView v(out);
  v.draw(strip, st(std::string(60, 'e'), 0.0, 1.0), 120);
  out.str("");
  for (int columns : {40, 12}) {
    v.draw(strip, st("and a long start, bad\x1b[2Jname\n", 0.0, 1.0), columns);
    const std::string s = out.str();
    EXPECT_EQ(s.rfind("\x1b[2J\x1b[H", 0), 0u) << columns;
    EXPECT_EQ(s.find('\n'), std::string::npos) << columns;
    std::string lines = visible(s);
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
      EXPECT_LE(line.size(), static_cast<std::size_t>(columns)) << line;
    if (columns == 40) {  // at 12 the name is cut down to its last few letters
      EXPECT_NE(lines.find("bad?[2Jname?"), std::string::npos) << "control characters shown as '?'";
    }
    out.str("");
  }
}

TEST(StripView, ClearRestoresTheTerminalAndTheNextDrawStartsANewBlock) {
  std::ostringstream out;
  StripView v(out);
  v.draw(kStrip, st("x"), 80);
  out.str("");
  v.clear();
  EXPECT_EQ(out.str(), "\x1b[0m\x1b[?25h");

  out.str("");
  v.draw(kStrip, st("x"), 80);
  EXPECT_EQ(out.str().rfind("\x1b[?25l", 0), 0u) << "a new block, not a rewrite of the old one";
  out.str("");
  {
    StripView shown(out);
    shown.draw(kStrip, st("x"), 80);
    out.str("");
  }
  EXPECT_EQ(out.str(), "\x1b[0m\x1b[?25h") << "a destroyed view restores the cursor";
}

}  // namespace
