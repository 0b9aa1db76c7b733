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

struct Result {
  std::string error;  // empty on success
  Geometry geometry;
  bool ok() const { return error.empty(); }
};

// Why `path` cannot take a picture judged by its name alone (an ending other than .png or .svg);
// empty when it can. Lets a caller refuse before a long run.
std::string destination_error(const std::filesystem::path& path);

// Draws samples (in time order, each with the same number of LEDs) from 0 to `end_s` seconds into
// `out`, as PNG or SVG by the ending of `name`. Before the first sample the LEDs are dark; the last
// one holds to the end, over at least 12 pixels (the time axis goes on that far when the run ended
// sooner). Effect names stand to the right of their marks, cut when very long; the picture widens
// when the last one needs it. Without samples the picture says that no grayscale frame latched.
// Problems come back in the result.
Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& name,
                      std::ostream& out, const Layout& layout = {});
// The same with each moment of `faults_s` (injected faults) marked by a red line over the plot.
Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& name,
                      std::ostream& out, const Layout& layout, std::span<const double> faults_s);
// The same into the file `path`, which is left absent when there is a problem.
Result write_timeline(std::span<const Sample> samples, double end_s,
                      const std::filesystem::path& path, const Layout& layout = {});

}  // namespace timeline
