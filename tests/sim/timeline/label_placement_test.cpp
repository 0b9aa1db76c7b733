// Effect names above the timeline: none overlaps another and no mark crosses one, on one pass of
// duo-effects (whose breaths and chases follow each other closer than their names are wide) and on
// effects crowded beyond the lanes there are, and the picture has ink only where the placed names
// and marks say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "images.h"
#include "png_reader.h"
#include "sim/image/elf_image.h"
#include "sim/simulator.h"
#include "timeline/frame_samples.h"
#include "timeline/timeline.h"

namespace {

namespace fs = std::filesystem;

bool boxes_meet(const timeline::PlacedLabel& a, const timeline::PlacedLabel& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool mark_crosses(const timeline::PlacedLabel& mark, const timeline::PlacedLabel& name, int plot_y) {
  return name.lane >= 0 && mark.mark_x >= name.left && mark.mark_x <= name.right && mark.mark_top < name.bottom &&
         name.top < plot_y;
}

// Every pair of names apart, every mark clear of every name, every mark down to the plot.
void expect_apart(const timeline::Result& r) {
  const auto& labels = r.labels;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_LT(labels[i].mark_top, r.geometry.plot_y) << labels[i].text;
    for (std::size_t j = 0; j < labels.size(); ++j) {
      if (i == j) continue;
      if (j > i && labels[i].lane >= 0 && labels[j].lane >= 0) {
        EXPECT_FALSE(boxes_meet(labels[i], labels[j])) << labels[i].text << " overlaps " << labels[j].text;
      }
      EXPECT_FALSE(mark_crosses(labels[i], labels[j], r.geometry.plot_y))
          << "the mark of " << labels[i].text << " crosses " << labels[j].text;
    }
  }
}

// Every pixel above the plot's frame that is not the page's white lies on a placed name's box or a
// mark (a pixel of slack for the font's antialiasing): nothing is drawn where the result does not
// say, so its boxes are what the picture shows.
void expect_ink_only_where_placed(const timeline::Result& r, const fs::path& png_path) {
  PngReader png(png_path.string());
  ASSERT_TRUE(png.ok());
  const auto& g = r.geometry;
  int stray = 0;
  for (int y = 0; y < g.plot_y - 1 && stray < 5; ++y) {
    for (int x = 0; x < g.width && stray < 5; ++x) {
      if (png.at(x, y) == std::array<std::uint8_t, 3>{255, 255, 255}) continue;
      bool placed = false;
      for (const auto& l : r.labels) {
        const bool on_mark = std::abs(x + 0.5 - l.mark_x) < 1 && y + 1 > l.mark_top;
        const bool in_box = l.lane >= 0 && x + 1 > l.left - 1 && x < l.right + 1 && y + 1 > l.top && y < l.bottom;
        if (on_mark || in_box) {
          placed = true;
          break;
        }
      }
      if (!placed) {
        ++stray;
        ADD_FAILURE() << "ink at (" << x << ", " << y << ") outside every name and mark";
      }
    }
  }
}

fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("label_placement_test_" + std::to_string(::getpid()) + "_" + name);
}

TEST(LabelPlacement, DuoEffectsPassHasEveryNameApart) {
  const std::string path = test_support::image_path("duo-effects");
  ASSERT_TRUE(fs::exists(path)) << path << " is not built";
  const auto image = sim::ElfImage::load(path);
  sim::Simulator simulator(image, sim::BoardKind::kDuo);
  timeline::FrameSamples frames(simulator);
  sim::Limits one_pass;
  one_pass.passes = 1;
  ASSERT_EQ(simulator.run(one_pass), sim::Stop::kBound);
  const fs::path png = scratch("duo.png");
  const timeline::Result r = timeline::write_timeline(frames.samples(), simulator.seconds(), png);
  ASSERT_TRUE(r.ok()) << r.error;

  // The pass's effects in the order they start, each with its name placed.
  const std::vector<std::string> effects = {
      "Ini_Dark", "breath_fresh_Red", "breath_fresh_Green", "breath_fresh_Blue", "breath_fresh_Yellow",
      "breath_fresh_Pink", "breath_fresh_Teal", "breath_fresh_White", "Ini_Dark", "ChasingEffect_Red",
      "ChasingEffect_Green", "ChasingEffect_Blue", "ChasingEffect_Custom",
      "breath_fresh_BreathingWithCorlorChanging", "ChasingEffect_Wait"};
  std::vector<std::string> named;
  for (const auto& l : r.labels) {
    EXPECT_GE(l.lane, 0) << l.text << " has no lane";
    named.push_back(l.text);
  }
  EXPECT_EQ(named, effects);
  expect_apart(r);
  expect_ink_only_where_placed(r, png);
  fs::remove(png);
}

// More effects at one moment than there are lanes: the names that find none are left out, and
// those placed stay apart.
TEST(LabelPlacement, NamesBeyondTheLastLaneAreLeftOut) {
  std::vector<timeline::Sample> crowded;
  const int effects = timeline::kMaxLabelLanes + 5;
  for (int i = 0; i < effects; ++i) crowded.push_back({i * 0.001, {{0, 0, 0}}, "effect_" + std::to_string(i)});
  const fs::path png = scratch("crowded.png");
  const timeline::Result r = timeline::write_timeline(crowded, 2.0, png, {800, 10});
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_EQ(r.labels.size(), static_cast<std::size_t>(effects));
  int placed = 0;
  for (std::size_t i = 0; i < r.labels.size(); ++i) {
    if (r.labels[i].lane >= 0) ++placed;
    EXPECT_EQ(r.labels[i].lane >= 0, i < static_cast<std::size_t>(timeline::kMaxLabelLanes)) << r.labels[i].text;
  }
  EXPECT_EQ(placed, timeline::kMaxLabelLanes);
  expect_apart(r);
  expect_ink_only_where_placed(r, png);
  fs::remove(png);
}

}  // namespace
