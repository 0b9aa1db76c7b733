#include "view/strip_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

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

const std::vector<Rgb> kStrip = {{4095, 0, 0}, {0, 2048, 4095}, {0, 0, 0}};
const std::string kStripLine =
    "\x1b[48;2;255;0;0m  \x1b[0m \x1b[48;2;0;188;255m  \x1b[0m \x1b[48;2;0;0;0m  \x1b[0m\x1b[K\n";

TEST(StripView, FirstDrawHidesTheCursorAndLaterDrawsRewriteInPlace) {
  std::ostringstream out;
  StripView v(out);

  v.draw(kStrip, "breath_fresh_Red", 1.5, 0.98);
  EXPECT_EQ(out.str(),
            "\x1b[?25l" + kStripLine + "breath_fresh_Red  t=1.500 s  0.98x real time\x1b[K\n");

  out.str("");
  v.draw(kStrip, "ChasingEffect_Red", 12.3456, 1.0);
  EXPECT_EQ(out.str(),
            "\r\x1b[2A" + kStripLine + "ChasingEffect_Red  t=12.346 s  1.00x real time\x1b[K\n");
}

TEST(StripView, StatusLineShowsControlCharactersAsQuestionMarksAndCutsLongNames) {
  struct Case {
    std::string effect;
    double factor;
    std::string status;
  };
  const std::vector<Case> cases = {
      {"bad\x1b[2Jname\n", 1.0, "bad?[2Jname?  t=0.000 s  1.00x real time"},
      {std::string(50, 'e'), 2.0, std::string(40, 'e') + "  t=0.000 s  2.00x real time"},
      {"paused", std::numeric_limits<double>::infinity(), "paused  t=0.000 s  --x real time"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::ostringstream out;
    StripView v(out);
    v.draw({}, c.effect, 0.0, c.factor);
    EXPECT_EQ(out.str(), "\x1b[?25l\x1b[K\n" + c.status + "\x1b[K\n");
  }
}

TEST(StripView, ClearRestoresTheTerminalAndTheNextDrawStartsANewBlock) {
  std::ostringstream out;
  StripView v(out);
  v.draw(kStrip, "x", 0.0, 1.0);
  out.str("");
  v.clear();
  EXPECT_EQ(out.str(), "\x1b[0m\x1b[?25h");

  out.str("");
  v.draw(kStrip, "x", 0.0, 1.0);
  EXPECT_EQ(out.str().rfind("\x1b[?25l", 0), 0u) << "a new block, not a rewrite of the old one";
}

TEST(StripView, DestroyingAShownViewRestoresTheCursor) {
  std::ostringstream out;
  {
    StripView v(out);
    v.draw(kStrip, "x", 0.0, 1.0);
    out.str("");
  }
  EXPECT_EQ(out.str(), "\x1b[0m\x1b[?25h");
}

}  // namespace
