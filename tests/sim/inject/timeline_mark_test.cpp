// A fault's moment drawn on the timeline: a red line at its column of the plot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "timeline/timeline.h"

namespace {

// Writes the same two samples as a timeline twice, once with a fault between them at 0.75 s and
// once without, and searches the SVG text for a red line at the column worked out from the
// returned geometry; the second text must hold no such red.
TEST(TimelineFaultMark, StandsAtItsMomentOnThePlot) {
  std::vector<timeline::Sample> samples = {{0.0, std::vector<view::Rgb>(4, view::Rgb{10, 20, 30}), "a"},
                                           {1.0, std::vector<view::Rgb>(4, view::Rgb{40, 50, 60}), "b"}};
  const std::vector<double> faults = {0.75};
  std::ostringstream with;
  const timeline::Result r = timeline::write_timeline(samples, 2.0, "t.svg", with, {}, faults);
  ASSERT_TRUE(r.ok()) << r.error;
  const timeline::Geometry& g = r.geometry;
  char x[64];
  // Rounded down, then moved half a unit: 100.75 would give 100.5.
  std::snprintf(x, sizeof x, "<line x1=\"%g\"", std::floor(g.plot_x + 0.75 / g.span_s * g.plot_width) + 0.5);
  const std::size_t at = with.str().find(x);
  ASSERT_NE(at, std::string::npos) << with.str();
  EXPECT_NE(with.str().substr(at, 120).find("stroke=\"#dc0000\""), std::string::npos);
  std::ostringstream without;
  ASSERT_TRUE(timeline::write_timeline(samples, 2.0, "t.svg", without).ok());
  EXPECT_EQ(without.str().find("#dc0000"), std::string::npos);
}

}  // namespace
