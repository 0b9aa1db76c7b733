#pragma once
// The timeline picture of a run: one row per LED, simulated time along x, each pixel the colour the
// LED shows at that moment; effect names along the top where each effect starts, seconds below.
// PNG (drawn with cairo) or SVG (written as rectangles and text), chosen by the file's ending.
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "view/strip_view.h"

namespace timeline {

// One latched grayscale frame: from `time_s` on, until the next sample, the LEDs show `leds`.
struct Sample {
  double time_s;
  std::vector<view::Rgb> leds;
  std::string effect;
};

// The most lanes of effect names above the plot; only a run whose effects crowd the plot far more
// than any one show pass does needs them all.
inline constexpr int kMaxLabelLanes = 32;

struct Layout {
  int plot_width = 1200;  // pixels for the whole time span
  int row_height = 12;    // pixels per LED
};

// Where things landed, in pixels: the plot is `plot_width` x `rows * row_height` at (plot_x, plot_y);
// column c shows the moment (c + 0.5) / plot_width of the time span, 0 to `span_s` seconds.
struct Geometry {
  double span_s = 0;  // the run's end, or later when the last frame needed the room
  int width = 0;
  int height = 0;
  int plot_x = 0;
  int plot_y = 0;
  int plot_width = 0;
  int row_height = 0;
  int rows = 0;
};

// An effect's name as placed, in pixels: its mark runs down at `mark_x` from `mark_top` to the plot,
// and its text stands right of the mark in the box [left, right) x [top, bottom), in lane `lane`
// (0 the top one). A name that finds no lane has none (`lane` -1, an empty box): only its mark's
// foot, just above the plot, shows where the effect starts.
struct PlacedLabel {
  std::string text;
  int lane = -1;
  double mark_x = 0, mark_top = 0;
  double left = 0, top = 0, right = 0, bottom = 0;
};

struct Result {
  std::string error;  // empty on success
  Geometry geometry;
  std::vector<PlacedLabel> labels;  // in time order
  bool ok() const { return error.empty(); }
};

// Why `path` cannot take a picture judged by its name alone (an ending other than .png or .svg);
// empty when it can. Lets a caller refuse before a long run.
std::string destination_error(const std::filesystem::path& path);

// Draws samples (in time order, each with the same number of LEDs) from 0 to `end_s` seconds into
// `out`, as PNG or SVG by the ending of `name`. Before the first sample the LEDs are dark; the last
// one holds to the end, over at least 12 pixels (the time axis goes on that far when the run ended
// sooner). Effect names stand to the right of their marks, cut when very long, in as many lanes as
// it takes for no name to overlap another and no mark to cross a name, up to kMaxLabelLanes; a
// name that would need more is left out. The picture widens when the last name needs it. Without
// samples the picture says that no grayscale frame latched. Problems come back in the result.
Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& name,
                      std::ostream& out, const Layout& layout = {});
// The same with each moment of `faults_s` (injected faults) marked by a red line over the plot.
Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& name,
                      std::ostream& out, const Layout& layout, std::span<const double> faults_s);
// The same into the file `path`, which is left absent when there is a problem.
Result write_timeline(std::span<const Sample> samples, double end_s,
                      const std::filesystem::path& path, const Layout& layout = {});

}  // namespace timeline
