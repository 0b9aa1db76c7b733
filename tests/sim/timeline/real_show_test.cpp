// The timeline of one trio-effects pass run in the simulator: the colours at known moments of the
// show are where the picture says they are.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "images.h"
#include "png_reader.h"
#include "sim/image/elf_image.h"
#include "sim/simulator.h"
#include "timeline/frame_samples.h"
#include "timeline/timeline.h"

namespace {

namespace fs = std::filesystem;
using Colour = std::array<std::uint8_t, 3>;

const std::string kImage = test_support::image_path("trio-effects");

Colour screen(int r, int g, int b) {
  return {view::to_screen(static_cast<std::uint16_t>(r)), view::to_screen(static_cast<std::uint16_t>(g)),
          view::to_screen(static_cast<std::uint16_t>(b))};
}

class RealShow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!fs::exists(kImage)) return;
    image_ = new sim::ElfImage(sim::ElfImage::load(kImage));
    auto board = sim::board_from_symbols(*image_);
    if (!board) return;
    sim::Simulator simulator(*image_, *board);
    timeline::FrameSamples frames(simulator);
    sim::Limits limits;
    limits.passes = 1;
    simulator.run(limits);
    samples_ = new std::vector<timeline::Sample>(frames.samples());
    end_s_ = simulator.seconds();
    png_ = (fs::temp_directory_path() / ("real_show_test_" + std::to_string(::getpid()) + ".png")).string();
    // Fine enough that every frame of a two-frame peak owns a column.
    result_ = new timeline::Result(timeline::write_timeline(*samples_, end_s_, png_, {8000, 4}));
    picture_ = new PngReader(png_);
  }
  static void TearDownTestSuite() {
    delete picture_;
    delete result_;
    delete samples_;
    delete image_;
    picture_ = nullptr;
    result_ = nullptr;
    samples_ = nullptr;
    image_ = nullptr;
    if (!png_.empty()) fs::remove(png_);
  }
  void SetUp() override {
    ASSERT_TRUE(samples_) << kImage << " is not built, or its board is not known";
    ASSERT_FALSE(effect_frames("breath_fresh_Red").empty()) << "trio-effects has no breath_fresh_Red";
    ASSERT_TRUE(result_->ok()) << result_->error;
    ASSERT_TRUE(picture_->ok());
  }

  // Indices of the samples sent by `effect`.
  static std::vector<std::size_t> effect_frames(const std::string& effect) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < samples_->size(); ++i) {
      if ((*samples_)[i].effect == effect) out.push_back(i);
    }
    return out;
  }

  // The columns whose moment lies while sample `i` is showing.
  static std::vector<int> columns_of(std::size_t i) {
    const timeline::Geometry& g = result_->geometry;
    double from = (*samples_)[i].time_s;
    double to = i + 1 < samples_->size() ? (*samples_)[i + 1].time_s : g.span_s;
    std::vector<int> columns;
    for (int c = 0; c < g.plot_width; ++c) {
      double t = (c + 0.5) * g.span_s / g.plot_width;
      if (t >= from && t < to) columns.push_back(c);
    }
    return columns;
  }

  static Colour pixel(int column, int led) {
    const timeline::Geometry& g = result_->geometry;
    return picture_->at(g.plot_x + column, g.plot_y + led * g.row_height + g.row_height / 2);
  }

  static inline sim::ElfImage* image_ = nullptr;
  static inline std::vector<timeline::Sample>* samples_ = nullptr;
  static inline double end_s_ = 0;
  static inline std::string png_;
  static inline timeline::Result* result_ = nullptr;
  static inline PngReader* picture_ = nullptr;
};

TEST_F(RealShow, RedRowsLitAtThePeakOfTheRedBreath) {
  auto red = effect_frames("breath_fresh_Red");
  ASSERT_EQ(red.size(), 480u);
  const Colour peak = screen(3416, 0, 0);
  for (std::size_t frame : {red[239], red[240]}) {  // the peak goes out twice
    auto columns = columns_of(frame);
    ASSERT_FALSE(columns.empty());
    for (int led = 0; led < 16; ++led) EXPECT_EQ(pixel(columns.front(), led), peak) << "LED " << led;
  }
  // Dark at the start and the end of the breath.
  for (std::size_t frame : {red.front(), red.back()}) {
    auto columns = columns_of(frame);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(pixel(columns.front(), 7), (Colour{0, 0, 0}));
  }
}

TEST_F(RealShow, BlueHoldsAt4000UnderTheColourChangingBreath) {
  auto frames = effect_frames("breath_fresh_BreathingWithCorlorChanging");
  ASSERT_EQ(frames.size(), 1024u);
  const std::uint8_t blue = view::to_screen(4000);
  int checked = 0;
  for (std::size_t k = 0; k < frames.size(); k += 37) {
    for (int column : columns_of(frames[k])) {
      for (int led : {0, 9, 15}) {
        EXPECT_EQ(pixel(column, led)[2], blue) << "frame " << k << " LED " << led;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
  // The last frame, blue alone, stays through the closing wait.
  auto last = columns_of(frames.back());
  ASSERT_GT(last.size(), 3u);
  EXPECT_EQ(pixel(last.back(), 4), screen(0, 0, 4000));
}

TEST_F(RealShow, CustomChaseHasABlue2000Background) {
  auto frames = effect_frames("ChasingEffect_Custom");
  ASSERT_EQ(frames.size(), 16u);
  const Colour background = screen(0, 0, 2000);
  for (int step = 0; step < 16; ++step) {
    auto columns = columns_of(frames[static_cast<std::size_t>(step)]);
    ASSERT_FALSE(columns.empty());
    int column = columns[columns.size() / 2];
    for (int led = 0; led < 16; ++led) {
      int slot = (led - step + 16) % 16;
      bool lit_group = slot <= 2 || (slot >= 8 && slot <= 10);
      if (lit_group) {
        EXPECT_NE(pixel(column, led), background) << "step " << step << " LED " << led;
      } else {
        EXPECT_EQ(pixel(column, led), background) << "step " << step << " LED " << led;
      }
    }
  }
  // Slot 10 of step 0 sits on LED 10: (4095, 2048, 1024).
  EXPECT_EQ(pixel(columns_of(frames[0]).front(), 10), screen(4095, 2048, 1024));
}

// The same pass at the default size as SVG: a small file (runs of a colour share one path), and
// an independent renderer draws it pixel for pixel as the PNG in the plot, with its text.
TEST_F(RealShow, SvgIsSmallAndRendersLikeThePng) {
  const fs::path dir = fs::temp_directory_path() / ("real_show_svg_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path svg = dir / "pass.svg", png = dir / "pass.png", rendered = dir / "rendered.png";
  const timeline::Result from_svg = timeline::write_timeline(*samples_, end_s_, svg);
  const timeline::Result from_png = timeline::write_timeline(*samples_, end_s_, png);
  ASSERT_TRUE(from_svg.ok() && from_png.ok()) << from_svg.error << from_png.error;
  EXPECT_LT(fs::file_size(svg), 500'000u) << "one rectangle per cell and frame made 2.5 MB";
  const std::string command = std::string(RSVG_CONVERT_PROGRAM) + " " + svg.string() + " -o " + rendered.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  PngReader a(png.string()), b(rendered.string());
  ASSERT_TRUE(a.ok() && b.ok());
  const timeline::Geometry& g = from_svg.geometry;
  ASSERT_EQ(b.width(), g.width);
  ASSERT_EQ(b.height(), g.height);
  int differing = 0;
  for (int y = g.plot_y; y < g.plot_y + g.rows * g.row_height; ++y)
    for (int x = g.plot_x; x < g.plot_x + g.plot_width; ++x) differing += a.at(x, y) != b.at(x, y);
  EXPECT_EQ(differing, 0) << "no seams between runs, the same colours";
  // Text: the LED names left of the plot and the time axis below it are drawn in dark pixels.
  const auto dark_pixels = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += b.at(x, y)[0] < 100;
    return n;
  };
  EXPECT_GT(dark_pixels(0, g.plot_y, g.plot_x - 2, g.plot_y + g.row_height), 10) << "LED 0";
  EXPECT_GT(dark_pixels(g.plot_x + 2, g.plot_y + g.rows * g.row_height + 8, g.width, g.height), 50) << "seconds";
  fs::remove_all(dir);
}

}  // namespace
