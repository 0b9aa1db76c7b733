// The timeline picture of a small synthetic show: size, colours at known moments, labels, errors.
#include "timeline/timeline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "png_reader.h"
#include "timeline/sampling.h"

namespace {

namespace fs = std::filesystem;
using Colour = std::array<std::uint8_t, 3>;

fs::path scratch_dir() {
  return fs::temp_directory_path() / ("timeline_test_" + std::to_string(::getpid()));
}

fs::path scratch_file(const std::string& name) {
  fs::create_directories(scratch_dir());
  return scratch_dir() / name;
}

class Timeline : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(scratch_dir()); }
};

Colour screen(view::Rgb c) { return {view::to_screen(c.r), view::to_screen(c.g), view::to_screen(c.b)}; }

// Three LEDs over 2 s: "rise" all red from 0.2 s; "hold" from 1.0 s with three different colours,
// and a second frame of "hold" at 1.5 s that lights LED 2.
const std::vector<timeline::Sample> kShow = {
    {0.2, {{4095, 0, 0}, {4095, 0, 0}, {4095, 0, 0}}, "rise"},
    {1.0, {{0, 4095, 0}, {0, 0, 2000}, {0, 0, 0}}, "hold"},
    {1.5, {{0, 4095, 0}, {0, 0, 2000}, {4000, 4000, 4000}}, "hold"},
};
constexpr double kEnd = 2.0;
constexpr timeline::Layout kLayout{200, 10};  // 100 pixels a second

TEST_F(Timeline, PngHasThePlotSizeAndTheColoursOfEachMoment) {
  fs::path file = scratch_file("show.png");
  timeline::Result result = timeline::write_timeline(kShow, kEnd, file, kLayout);
  ASSERT_TRUE(result.ok()) << result.error;
  const timeline::Geometry& g = result.geometry;
  EXPECT_EQ(g.plot_width, 200);
  EXPECT_EQ(g.row_height, 10);
  EXPECT_EQ(g.rows, 3);

  PngReader png(file.string());
  ASSERT_TRUE(png.ok());
  EXPECT_EQ(png.width(), g.width);
  EXPECT_EQ(png.height(), g.height);
  // The plot lies inside the picture with room for labels above and the axis below.
  EXPECT_GT(g.plot_x, 0);
  EXPECT_GT(g.plot_y, 0);
  EXPECT_GT(g.width, g.plot_x + g.plot_width);
  EXPECT_GT(g.height, g.plot_y + g.rows * g.row_height);

  const Colour dark{0, 0, 0};
  const Colour red{255, 0, 0};
  const Colour green{0, 255, 0};
  const Colour blue_2000 = screen({0, 0, 2000});
  const Colour white_4000 = screen({4000, 4000, 4000});
  struct Probe {
    int column;  // shows the moment (column + 0.5) / 100 s
    int led;
    Colour expected;
  };
  const Probe probes[] = {
      {0, 0, dark},          // before the first frame
      {19, 2, dark},         // 0.195 s
      {20, 2, red},          // 0.205 s
      {99, 0, red},          // 0.995 s: the last moment of "rise"
      {100, 0, green},       // 1.005 s
      {100, 1, blue_2000},   // the display gamma lifts half scale well above 128
      {149, 2, dark},        // 1.495 s
      {150, 2, white_4000},  // 1.505 s
      {199, 1, blue_2000},   // the last column holds the last frame
  };
  for (const Probe& p : probes) {
    for (int dy : {0, g.row_height - 1}) {  // top and bottom line of the row
      EXPECT_EQ(png.at(g.plot_x + p.column, g.plot_y + p.led * g.row_height + dy), p.expected)
          << "column " << p.column << " LED " << p.led;
    }
  }
  EXPECT_GT(blue_2000[2], 128);
  EXPECT_LT(blue_2000[2], 255);
}

TEST_F(Timeline, EffectStartsAreMarkedAboveThePlot) {
  fs::path file = scratch_file("labels.png");
  timeline::Result result = timeline::write_timeline(kShow, kEnd, file, kLayout);
  ASSERT_TRUE(result.ok()) << result.error;
  const timeline::Geometry& g = result.geometry;
  PngReader png(file.string());
  ASSERT_TRUE(png.ok());
  const Colour background{255, 255, 255};
  int just_above_plot = g.plot_y - 2;  // above the plot's frame
  // Marks where "rise" (0.2 s) and "hold" (1.0 s) start; none at 1.5 s, where "hold" goes on.
  EXPECT_NE(png.at(g.plot_x + 20, just_above_plot), background);
  EXPECT_NE(png.at(g.plot_x + 100, just_above_plot), background);
  EXPECT_EQ(png.at(g.plot_x + 150, just_above_plot), background);
  EXPECT_EQ(png.at(g.plot_x + 60, just_above_plot), background);
}

TEST_F(Timeline, TheLastFrameShowsWhenTheRunEndsAtItsLatch) {
  // An image that latches white and idles at once: the run ends at the frame's time.
  const std::vector<timeline::Sample> white = {{0.5, {{0, 0, 0}}, "main"}, {2.0, {{4000, 4000, 4000}}, "Ini_White"}};
  fs::path file = scratch_file("white.png");
  timeline::Result result = timeline::write_timeline(white, 2.0, file, kLayout);
  ASSERT_TRUE(result.ok()) << result.error;
  const timeline::Geometry& g = result.geometry;
  PngReader png(file.string());
  ASSERT_TRUE(png.ok());
  const Colour lit = screen({4000, 4000, 4000});
  int white_columns = 0;
  for (int c = 0; c < g.plot_width; ++c) white_columns += png.at(g.plot_x + c, g.plot_y + g.row_height / 2) == lit;
  EXPECT_GE(white_columns, 12);
  EXPECT_LE(white_columns, 13) << "the time before it keeps its share";
  EXPECT_EQ(png.at(g.plot_x + g.plot_width - 1, g.plot_y), lit);
}

TEST_F(Timeline, EffectNamesStandRightOfTheirMarksEvenAtTheEnd) {
  const std::vector<timeline::Sample> show = {{0.1, {{0, 0, 0}}, "first"}, {1.5, {{0, 0, 0}}, "ChasingEffect_Wait_and_more"}};
  fs::path file = scratch_file("late.png");
  timeline::Result result = timeline::write_timeline(show, 2.0, file, kLayout);
  ASSERT_TRUE(result.ok()) << result.error;
  const timeline::Geometry& g = result.geometry;
  EXPECT_GT(g.width, g.plot_x + g.plot_width + 80) << "widened for the last name";
  PngReader png(file.string());
  ASSERT_TRUE(png.ok());
  const int mark = g.plot_x + static_cast<int>(1.5 / 2.0 * g.plot_width);
  const auto text_pixels = [&](int x0, int x1) {
    int n = 0;
    for (int y = 0; y < g.plot_y - 2; ++y)
      for (int x = x0; x < x1; ++x) n += png.at(x, y)[0] < 100;
    return n;
  };
  EXPECT_GT(text_pixels(mark + 2, g.width), 50);
  EXPECT_EQ(text_pixels(mark - 40, mark - 1), 0) << "nothing left of the mark to read as the neighbour's";
}

TEST_F(Timeline, CrowdedLabelsTakeMoreLanes) {
  std::vector<timeline::Sample> spread;
  std::vector<timeline::Sample> crowded;
  for (int i = 0; i < 4; ++i) {
    std::string name = "effect_number_" + std::to_string(i);
    spread.push_back({i * 0.5, {{0, 0, 0}}, name});
    crowded.push_back({i * 0.01, {{0, 0, 0}}, name});
  }
  auto a = timeline::write_timeline(spread, 2.0, scratch_file("spread.png"), {800, 10});
  auto b = timeline::write_timeline(crowded, 2.0, scratch_file("crowded.png"), {800, 10});
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_GT(b.geometry.plot_y, a.geometry.plot_y);
}

// A mark runs from its label down to the plot: it must not pass through a label of a lower lane.
// Here "c" starts under the long label of "b", in the second lane, while the first lane is free.
TEST_F(Timeline, NoMarkCrossesALabel) {
  const std::vector<timeline::Sample> show = {
      {0.0, {{0, 0, 0}}, "a"},
      {0.0125, {{0, 0, 0}}, "b_an_effect_with_a_rather_long_name"},
      {0.25, {{0, 0, 0}}, "c"},
      {1.0, {{0, 0, 0}}, "d"}};
  const fs::path file = scratch_file("marks.png");
  const timeline::Result result = timeline::write_timeline(show, 2.0, file, {800, 10});
  ASSERT_TRUE(result.ok()) << result.error;
  const timeline::Geometry& g = result.geometry;
  PngReader png(file.string());
  ASSERT_TRUE(png.ok());
  const Colour mark_grey{140, 140, 140};
  int marks = 0;
  for (int x = g.plot_x; x < g.plot_x + g.plot_width; ++x) {
    if (png.at(x, g.plot_y - 2) != mark_grey) continue;
    ++marks;
    int top = g.plot_y - 2;
    while (top > 0 && png.at(x, top - 1) == mark_grey) --top;
    // Along the mark, below its own label's line (which stands to its right), no text touches it.
    for (int y = top + 14; y < g.plot_y - 2; ++y)
      for (int dx : {-1, 1})
        EXPECT_GE(png.at(x + dx, y)[0], 100) << "mark at x " << x << " crosses text at y " << y;
  }
  EXPECT_EQ(marks, 4);
}

TEST_F(Timeline, SvgIsWritten) {
  fs::path file = scratch_file("show.SVG");
  timeline::Result result = timeline::write_timeline(kShow, kEnd, file, kLayout);
  ASSERT_TRUE(result.ok()) << result.error;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("<?xml", 0), 0u);
  EXPECT_NE(text.str().find("<svg"), std::string::npos);
  EXPECT_NE(text.str().find("width=\"" + std::to_string(result.geometry.width)), std::string::npos);
}

// Whatever an effect is called, both kinds of picture are written: long names are cut, so the
// picture keeps a size an image surface holds, and the SVG stays well-formed XML for a strict
// parser.
TEST_F(Timeline, AnyEffectNameIsDrawn) {
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"4,000 characters", std::string(4000, 'W')},
      {"bytes that are not UTF-8", "fade\xff\xfe\xc0\x80\xed\xa0\x80"},
      {"no XML characters", "U+FFFE \xef\xbf\xbe U+FFFF \xef\xbf\xbf"},
      {"control characters", "\x1b[31m\x07\n\t"},
      {"markup", "</text><script>&amp;\"'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<timeline::Sample> show = kShow;
    show[1].effect = show[2].effect = c.name;
    const fs::path png_file = scratch_file("name.png"), svg_file = scratch_file("name.svg");
    const timeline::Result png = timeline::write_timeline(show, kEnd, png_file, kLayout);
    ASSERT_TRUE(png.ok()) << png.error;
    EXPECT_LT(png.geometry.width, 1000);
    EXPECT_TRUE(PngReader(png_file.string()).ok());
    ASSERT_TRUE(timeline::write_timeline(show, kEnd, svg_file, kLayout).ok());
    const std::string check = std::string(RSVG_CONVERT_PROGRAM) + " " + svg_file.string() + " -o " +
                              scratch_file("rendered.png").string() + " 2>/dev/null";
    EXPECT_EQ(std::system(check.c_str()), 0) << "not well-formed: " << svg_file;
  }
}

// With no frame to draw the picture still comes, and says why it is empty.
TEST_F(Timeline, NoFramesStillGiveAPicture) {
  const fs::path png_file = scratch_file("none.png"), svg_file = scratch_file("none.svg");
  ASSERT_TRUE(timeline::write_timeline({}, 0.0, png_file, kLayout).ok());
  EXPECT_TRUE(PngReader(png_file.string()).ok());
  ASSERT_TRUE(timeline::write_timeline({}, 0.0, svg_file, kLayout).ok());
  std::ifstream in(svg_file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(">no grayscale frame latched</text>"), std::string::npos) << text.str();
}

TEST_F(Timeline, ProblemsAreReportedNotThrown) {
  struct Case {
    const char* what;
    std::vector<timeline::Sample> samples;
    double end;
    fs::path file;
  };
  const fs::path good = scratch_file("error.png");
  const Case cases[] = {
      {"unknown ending", kShow, kEnd, scratch_file("show.jpg")},
      {"no ending", kShow, kEnd, scratch_file("show")},
      {"unwritable png", kShow, kEnd, "/nonexistent-dir/show.png"},
      {"unwritable svg", kShow, kEnd, "/nonexistent-dir/show.svg"},
      {"end before last sample", kShow, 1.2, good},
      {"out of order", {kShow[1], kShow[0]}, kEnd, good},
      {"LED counts differ", {kShow[0], {1.0, {{0, 0, 0}}, "x"}}, kEnd, good},
  };
  for (const Case& c : cases) {
    fs::remove(c.file);
    timeline::Result result = timeline::write_timeline(c.samples, c.end, c.file, kLayout);
    EXPECT_FALSE(result.ok()) << c.what;
    EXPECT_FALSE(fs::exists(c.file)) << c.what;
  }
  EXPECT_NE(timeline::write_timeline(kShow, kEnd, scratch_file("show.jpg"), kLayout).error.find(".jpg"),
            std::string::npos);
}

TEST(Sampling, SampleAtTakesTheLastFrameLatched) {
  const struct {
    double t;
    std::optional<std::size_t> index;
  } cases[] = {{0.0, std::nullopt}, {0.2, 0}, {0.99, 0}, {1.0, 1}, {1.7, 2}, {9.0, 2}};
  for (const auto& c : cases) EXPECT_EQ(timeline::sample_at(kShow, c.t), c.index) << c.t;
  EXPECT_EQ(timeline::effect_starts(kShow), (std::vector<std::size_t>{0, 1}));
}

TEST(Sampling, TickStepsAreOneTwoFive) {
  const struct {
    double min, step;
  } cases[] = {{0.3, 0.5}, {0.5, 0.5}, {0.6, 1}, {1.2, 2}, {3, 5}, {7, 10}, {0.012, 0.02}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(timeline::tick_step(c.min), c.step) << c.min;
}

}  // namespace
