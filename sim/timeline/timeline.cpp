#include "timeline/timeline.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "timeline/sampling.h"

namespace timeline {
namespace {

constexpr double kFontSize = 11;
constexpr int kLeftMargin = 52;    // "LED 15" and a gap
constexpr int kRightMargin = 20;   // room for the last tick label
constexpr int kLaneHeight = 14;    // one line of effect labels
constexpr int kMaxLanes = 8;
constexpr int kTopPad = 4;
constexpr int kAxisHeight = 28;    // tick, tick label, gap
constexpr double kMinTickSpacing = 60;  // pixels

enum class Format { kPng, kSvg };

struct Label {
  double x;
  std::string text;
  int lane = 0;
  double width = 0;
  bool left_of_mark = false;
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

std::string validate(std::span<const Sample> samples, double end_s, const Layout& layout) {
  if (samples.empty()) return "no samples to draw";
  if (samples.front().leds.empty()) return "samples have no LEDs";
  if (layout.plot_width < 1 || layout.plot_width > 20000) return "plot width out of range";
  if (layout.row_height < 1 || layout.row_height > 200) return "row height out of range";
  double previous = 0;
  for (const Sample& s : samples) {
    if (!std::isfinite(s.time_s) || s.time_s < previous) return "samples are not in time order";
    if (s.leds.size() != samples.front().leds.size()) return "samples differ in their LED count";
    previous = s.time_s;
  }
  if (!std::isfinite(end_s) || end_s <= 0 || end_s < previous) {
    return "end time is not after the last sample";
  }
  return {};
}

// cairo and the font library keep process-wide caches of the fonts they load; free them at exit,
// after the last picture, so that leak checkers see a clean end.
void release_font_caches_at_exit() {
  static const bool registered = [] {
    std::atexit([] {
      cairo_debug_reset_static_data();
      FcFini();
    });
    return true;
  }();
  (void)registered;
}

void set_font(cairo_t* cr) {
  release_font_caches_at_exit();
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
}

// Spreads effect labels over lanes so that none overlaps the one before it in its lane. A label
// that would run past `right_edge` is written to the left of its mark instead.
int place_labels(std::vector<Label>& labels, double right_edge) {
  SurfacePtr scratch(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), cairo_surface_destroy);
  ContextPtr cr(cairo_create(scratch.get()), cairo_destroy);
  set_font(cr.get());
  std::vector<double> lane_end;
  for (Label& label : labels) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr.get(), label.text.c_str(), &extents);
    label.width = extents.x_advance;
    label.left_of_mark = label.x + 2.5 + label.width > right_edge;
    double begin = label.left_of_mark ? label.x - 2.5 - label.width : label.x;
    double end = label.left_of_mark ? label.x + 1 : label.x + 2.5 + label.width;
    auto lane = std::find_if(lane_end.begin(), lane_end.end(), [&](double e) { return e <= begin; });
    if (lane == lane_end.end()) {
      if (lane_end.size() < kMaxLanes) {
        lane_end.push_back(0);
        lane = lane_end.end() - 1;
      } else {
        lane = std::min_element(lane_end.begin(), lane_end.end());
      }
    }
    label.lane = static_cast<int>(lane - lane_end.begin());
    *lane = end + 6;
  }
  return std::max<int>(1, static_cast<int>(lane_end.size()));
}

void draw_plot(cairo_t* cr, std::span<const Sample> samples, double end_s, const Geometry& g) {
  std::vector<std::optional<std::size_t>> column_sample(static_cast<std::size_t>(g.plot_width));
  for (int c = 0; c < g.plot_width; ++c) {
    column_sample[static_cast<std::size_t>(c)] = sample_at(samples, (c + 0.5) * end_s / g.plot_width);
  }
  auto screen = [](const view::Rgb& c) {
    return std::array<std::uint8_t, 3>{view::to_screen(c.r), view::to_screen(c.g), view::to_screen(c.b)};
  };
  // Whole pixels only, without antialiasing, so that every pixel holds exactly one LED colour.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (int row = 0; row < g.rows; ++row) {
    int run_start = 0;
    std::array<std::uint8_t, 3> run_colour{};
    for (int c = 0; c <= g.plot_width; ++c) {
      std::array<std::uint8_t, 3> colour{};
      if (c < g.plot_width) {
        const auto& index = column_sample[static_cast<std::size_t>(c)];
        if (index) colour = screen(samples[*index].leds[static_cast<std::size_t>(row)]);
      }
      if (c == 0) {
        run_colour = colour;
      } else if (c == g.plot_width || colour != run_colour) {
        cairo_set_source_rgb(cr, run_colour[0] / 255.0, run_colour[1] / 255.0, run_colour[2] / 255.0);
        cairo_rectangle(cr, g.plot_x + run_start, g.plot_y + row * g.row_height, c - run_start,
                        g.row_height);
        cairo_fill(cr);
        run_start = c;
        run_colour = colour;
      }
    }
  }
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void draw_led_names(cairo_t* cr, const Geometry& g) {
  int every = std::max(1, static_cast<int>(std::ceil(kFontSize / g.row_height)));
  cairo_set_source_rgb(cr, 0, 0, 0);
  for (int row = 0; row < g.rows; row += every) {
    std::string text = "LED " + std::to_string(row);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_move_to(cr, g.plot_x - 6 - extents.x_advance,
                  g.plot_y + (row + 0.5) * g.row_height + kFontSize * 0.35);
    cairo_show_text(cr, text.c_str());
  }
}

void draw_effect_labels(cairo_t* cr, const std::vector<Label>& labels, const Geometry& g) {
  for (const Label& label : labels) {
    double top = kTopPad + label.lane * kLaneHeight;
    double x = std::floor(label.x) + 0.5;  // a crisp one-pixel line
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, g.plot_y);
    cairo_stroke(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, label.left_of_mark ? x - 2.5 - label.width : x + 2.5, top + kFontSize - 1);
    cairo_show_text(cr, label.text.c_str());
  }
}

void draw_time_axis(cairo_t* cr, double end_s, const Geometry& g) {
  double bottom = g.plot_y + g.rows * g.row_height;
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, g.plot_x, bottom + 0.5);
  cairo_line_to(cr, g.plot_x + g.plot_width, bottom + 0.5);
  cairo_stroke(cr);
  double step = tick_step(kMinTickSpacing * end_s / g.plot_width);
  for (int n = 0; n * step <= end_s * (1 + 1e-9); ++n) {
    double t = n * step;
    double x = std::floor(g.plot_x + t / end_s * g.plot_width) + 0.5;
    cairo_move_to(cr, x, bottom);
    cairo_line_to(cr, x, bottom + 5);
    cairo_stroke(cr);
    char text[32];
    std::snprintf(text, sizeof text, "%g s", t);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    cairo_move_to(cr, x - extents.x_advance / 2, bottom + 6 + kFontSize);
    cairo_show_text(cr, text);
  }
}

std::optional<Format> picture_format(const std::filesystem::path& path) {
  std::string ending = path.extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ending == ".png") return Format::kPng;
  if (ending == ".svg") return Format::kSvg;
  return std::nullopt;
}

std::string cairo_error(const std::filesystem::path& path, cairo_status_t status) {
  return "cannot write " + path.string() + ": " + cairo_status_to_string(status);
}

}  // namespace

std::string destination_error(const std::filesystem::path& path) {
  if (picture_format(path)) return {};
  return "unknown picture type '" + path.extension().string() + "' for " + path.string() +
         " (use .png or .svg)";
}

Result write_timeline(std::span<const Sample> samples, double end_s,
                      const std::filesystem::path& path, const Layout& layout) {
  Result result;
  std::optional<Format> format = picture_format(path);
  if (!format) {
    result.error = destination_error(path);
    return result;
  }
  result.error = validate(samples, end_s, layout);
  if (!result.ok()) return result;

  Geometry& g = result.geometry;
  g.plot_width = layout.plot_width;
  g.row_height = layout.row_height;
  g.rows = static_cast<int>(samples.front().leds.size());
  g.plot_x = kLeftMargin;
  std::vector<Label> labels;
  for (std::size_t i : effect_starts(samples)) {
    labels.push_back({g.plot_x + samples[i].time_s / end_s * g.plot_width, samples[i].effect});
  }
  g.width = g.plot_x + g.plot_width + kRightMargin;
  int lanes = place_labels(labels, g.width - 2);
  g.plot_y = kTopPad + lanes * kLaneHeight + 4;
  g.height = g.plot_y + g.rows * g.row_height + kAxisHeight;

  SurfacePtr surface(*format == Format::kPng
                         ? cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height)
                         : cairo_svg_surface_create(path.c_str(), g.width, g.height),
                     cairo_surface_destroy);
  if (cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS) {
    result.error = cairo_error(path, status);
    return result;
  }
  {
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    set_font(cr.get());
    draw_plot(cr.get(), samples, end_s, g);
    draw_led_names(cr.get(), g);
    draw_effect_labels(cr.get(), labels, g);
    draw_time_axis(cr.get(), end_s, g);
  }
  cairo_status_t status = *format == Format::kPng
                              ? cairo_surface_write_to_png(surface.get(), path.c_str())
                              : (cairo_surface_finish(surface.get()), cairo_surface_status(surface.get()));
  if (status != CAIRO_STATUS_SUCCESS) result.error = cairo_error(path, status);
  return result;
}

}  // namespace timeline
