#include "timeline/timeline.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>

#include "sim/image/name_text.h"
#include "timeline/sampling.h"

namespace timeline {
namespace {

constexpr double kFontSize = 11;
constexpr int kLeftMargin = 52;    // "LED 15" and a gap
constexpr int kRightMargin = 20;   // room for the last tick label
constexpr int kLaneHeight = 14;    // one line of effect labels
constexpr double kLabelGap = 6;    // between two names in a lane
constexpr double kTextOffset = 2.5;  // from a mark to its name
constexpr int kMarkFoot = 4;       // between the lowest lane and the plot
constexpr int kTopPad = 4;
constexpr int kAxisHeight = 28;    // tick, tick label, gap
constexpr double kMinTickSpacing = 60;  // pixels

enum class Format { kPng, kSvg };

constexpr int kMinFinalPixels = 12;  // the state after the last frame stays visible
// An effect's label is cut to this many characters, so that no name can widen the picture beyond
// what an image surface holds.
constexpr std::size_t kMaxLabelChars = 60;
constexpr const char* kNothingToDraw = "no grayscale frame latched";

struct Label {
  double x;
  std::string text;
  int lane = -1;  // -1: no lane left for it
  double width = 0;
};

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using Colour = std::array<std::uint8_t, 3>;

std::string validate(std::span<const Sample> samples, double end_s, const Layout& layout) {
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

// The generic family, which every renderer maps to a font it has.
constexpr const char* kFontFamily = "sans-serif";

void set_font(cairo_t* cr) {
  release_font_caches_at_exit();
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
}

// Text widths for the layout, from cairo's font.
class TextMeasure {
 public:
  TextMeasure()
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1), cairo_surface_destroy),
        cr_(cairo_create(surface_.get()), cairo_destroy) {
    set_font(cr_.get());
  }
  double width(const std::string& text) const {
    cairo_text_extents_t extents;
    cairo_text_extents(cr_.get(), text.c_str(), &extents);
    return extents.x_advance;
  }

 private:
  SurfacePtr surface_;
  ContextPtr cr_;
};

// What the picture is made of: filled rectangles on whole pixels, one-pixel lines, text by its
// baseline's left end.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void rect(int x, int y, int w, int h, const Colour& c) = 0;
  virtual void line(double x1, double y1, double x2, double y2, const Colour& c) = 0;
  virtual void text(double x, double y, const std::string& text) = 0;
};

class CairoCanvas final : public Canvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) { set_font(cr_); }
  void rect(int x, int y, int w, int h, const Colour& c) override {
    // Whole pixels without antialiasing, so that every pixel holds exactly one LED colour.
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    source(c);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_DEFAULT);
  }
  void line(double x1, double y1, double x2, double y2, const Colour& c) override {
    source(c);
    cairo_set_line_width(cr_, 1);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
  }
  void text(double x, double y, const std::string& text) override {
    source({0, 0, 0});
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, text.c_str());
  }

 private:
  void source(const Colour& c) { cairo_set_source_rgb(cr_, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0); }
  cairo_t* cr_;
};

// SVG written directly: the rectangles of each colour as one path (a run of equal colour is one
// rectangle), edges kept crisp so that neighbouring runs meet without a seam, and real <text> in a
// generic font family. Rectangles go first, lines and text over them.
class SvgCanvas final : public Canvas {
 public:
  SvgCanvas(int width, int height) : width_(width), height_(height) {}
  void rect(int x, int y, int w, int h, const Colour& c) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "M%d %dh%dv%dh%dz", x, y, w, h, -w);
    auto [it, fresh] = shapes_.try_emplace(c);
    if (fresh) order_.push_back(c);
    it->second += buf;
  }
  void line(double x1, double y1, double x2, double y2, const Colour& c) override {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<line x1=\"%g\" y1=\"%g\" x2=\"%g\" y2=\"%g\" stroke=\"#%02x%02x%02x\"/>\n", x1,
                  y1, x2, y2, c[0], c[1], c[2]);
    over_ += buf;
  }
  void text(double x, double y, const std::string& text) override {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<text x=\"%g\" y=\"%g\">", x, y);
    over_ += buf;
    const std::string valid = sim::valid_utf8(text);
    for (std::size_t i = 0; i < valid.size(); ++i) {
      const char c = valid[i];
      switch (c) {
        case '&': over_ += "&amp;"; break;
        case '<': over_ += "&lt;"; break;
        case '>': over_ += "&gt;"; break;
        default:
          // U+FFFE and U+FFFF are no XML characters, nor are the controls below the space.
          if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
              (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
            over_ += "\xEF\xBF\xBD";
            i += 2;
          } else {
            over_ += (static_cast<unsigned char>(c) < 0x20 ? '?' : c);
          }
      }
    }
    over_ += "</text>\n";
  }
  std::string finish() const {
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n"
                  "<rect width=\"%d\" height=\"%d\" fill=\"#fff\"/>\n"
                  "<g shape-rendering=\"crispEdges\">\n",
                  width_, height_, width_, height_, width_, height_);
    std::string out = buf;
    for (const Colour& c : order_) {
      std::snprintf(buf, sizeof buf, "<path fill=\"#%02x%02x%02x\" d=\"", c[0], c[1], c[2]);
      out += buf;
      out += shapes_.at(c);
      out += "\"/>\n";
    }
    std::snprintf(buf, sizeof buf, "</g>\n<g font-family=\"%s\" font-size=\"%g\" stroke-width=\"1\">\n", kFontFamily,
                  kFontSize);
    return out + buf + over_ + "</g>\n</svg>\n";
  }

 private:
  int width_, height_;
  std::map<Colour, std::string> shapes_;
  std::vector<Colour> order_;  // first use: the plot's ground before what lies on it
  std::string over_;
};

// Spreads effect labels over lanes so that no label overlaps another and no mark crosses one. A
// mark runs from its label's lane down to the plot, through every lane below it, so a label goes
// into the highest lane from which all lanes down are free at its mark; a new lane is added below
// when there is none, up to kMaxLabelLanes, past which the label is left out and only its mark's
// foot shows. Every label is written to the right of its mark, where it cannot be read as the
// previous effect's; returns the lanes used and the right end of the widest label.
std::pair<int, double> place_labels(std::vector<Label>& labels, const TextMeasure& measure) {
  std::vector<double> lane_end;  // where each lane is free again, top lane first
  double right = 0;
  for (Label& label : labels) {
    label.width = measure.width(label.text);
    const double begin = label.x;
    const double end = label.x + kTextOffset + label.width;
    std::size_t lane = lane_end.size();
    while (lane > 0 && lane_end[lane - 1] <= begin) --lane;
    if (lane == lane_end.size()) {
      if (lane_end.size() == static_cast<std::size_t>(kMaxLabelLanes)) continue;
      lane_end.push_back(0);
    }
    label.lane = static_cast<int>(lane);
    lane_end[lane] = end + kLabelGap;
    right = std::max(right, end);
  }
  return {std::max<int>(1, static_cast<int>(lane_end.size())), right};
}

// A label's box and mark as drawn by draw_effect_labels.
PlacedLabel placed(const Label& label, const Geometry& g) {
  PlacedLabel p;
  p.text = label.text;
  p.lane = label.lane;
  p.mark_x = std::floor(label.x) + 0.5;  // a crisp one-pixel line
  p.mark_top = g.plot_y - kMarkFoot;
  if (label.lane < 0) return p;
  p.top = kTopPad + label.lane * kLaneHeight;
  p.bottom = p.top + kLaneHeight;
  p.left = p.mark_x + kTextOffset;
  p.right = p.left + label.width;
  p.mark_top = p.top;
  return p;
}

// Each row as runs of equal colour: the plot's black ground once, then one rectangle per lit run.
void draw_plot(Canvas& canvas, std::span<const Sample> samples, double end_s, const Geometry& g) {
  std::vector<std::optional<std::size_t>> column_sample(static_cast<std::size_t>(g.plot_width));
  for (int c = 0; c < g.plot_width; ++c) {
    column_sample[static_cast<std::size_t>(c)] = sample_at(samples, (c + 0.5) * end_s / g.plot_width);
  }
  auto screen = [](const view::Rgb& c) {
    return Colour{view::to_screen(c.r), view::to_screen(c.g), view::to_screen(c.b)};
  };
  const Colour dark{0, 0, 0};
  canvas.rect(g.plot_x, g.plot_y, g.plot_width, g.rows * g.row_height, dark);
  for (int row = 0; row < g.rows; ++row) {
    int run_start = 0;
    Colour run_colour{};
    for (int c = 0; c <= g.plot_width; ++c) {
      Colour colour{};
      if (c < g.plot_width) {
        const auto& index = column_sample[static_cast<std::size_t>(c)];
        if (index) colour = screen(samples[*index].leds[static_cast<std::size_t>(row)]);
      }
      if (c == 0) {
        run_colour = colour;
      } else if (c == g.plot_width || colour != run_colour) {
        if (run_colour != dark)
          canvas.rect(g.plot_x + run_start, g.plot_y + row * g.row_height, c - run_start, g.row_height, run_colour);
        run_start = c;
        run_colour = colour;
      }
    }
  }
}

// A thin frame, so that a lit row at the plot's edge does not melt into the page.
void draw_frame(Canvas& canvas, const Geometry& g) {
  const Colour grey{140, 140, 140};
  const double left = g.plot_x - 0.5, right = g.plot_x + g.plot_width + 0.5;
  const double top = g.plot_y - 0.5, bottom = g.plot_y + g.rows * g.row_height + 0.5;
  canvas.line(left, top, right, top, grey);
  canvas.line(left, top, left, bottom, grey);
  canvas.line(right, top, right, bottom, grey);
}

void draw_led_names(Canvas& canvas, const TextMeasure& measure, const Geometry& g) {
  int every = std::max(1, static_cast<int>(std::ceil(kFontSize / g.row_height)));
  for (int row = 0; row < g.rows; row += every) {
    std::string text = "LED " + std::to_string(row);
    canvas.text(g.plot_x - 6 - measure.width(text), g.plot_y + (row + 0.5) * g.row_height + kFontSize * 0.35, text);
  }
}

void draw_effect_labels(Canvas& canvas, const std::vector<PlacedLabel>& labels, const Geometry& g) {
  for (const PlacedLabel& label : labels) {
    canvas.line(label.mark_x, label.mark_top, label.mark_x, g.plot_y, {140, 140, 140});
    if (label.lane >= 0) canvas.text(label.left, label.top + kFontSize - 1, label.text);
  }
}

void draw_time_axis(Canvas& canvas, const TextMeasure& measure, double end_s, const Geometry& g) {
  double bottom = g.plot_y + g.rows * g.row_height;
  const Colour black{0, 0, 0};
  canvas.line(g.plot_x, bottom + 0.5, g.plot_x + g.plot_width, bottom + 0.5, black);
  double step = tick_step(kMinTickSpacing * end_s / g.plot_width);
  for (int n = 0; n * step <= end_s * (1 + 1e-9); ++n) {
    double t = n * step;
    double x = std::floor(g.plot_x + t / end_s * g.plot_width) + 0.5;
    canvas.line(x, bottom, x, bottom + 5, black);
    char text[32];
    std::snprintf(text, sizeof text, "%g s", t);
    canvas.text(x - measure.width(text) / 2, bottom + 6 + kFontSize, text);
  }
}

// A fault's moment: a red line from the labels' top through the plot.
void draw_fault_marks(Canvas& canvas, std::span<const double> faults_s, double end_s, const Geometry& g) {
  for (const double t : faults_s) {
    if (!std::isfinite(t) || t < 0 || t > end_s) continue;
    const double x = std::floor(g.plot_x + t / end_s * g.plot_width) + 0.5;
    canvas.line(x, kTopPad, x, g.plot_y + g.rows * g.row_height, {220, 0, 0});
  }
}

void draw(Canvas& canvas, const TextMeasure& measure, std::span<const Sample> samples, double end_s,
          const std::vector<PlacedLabel>& labels, const Geometry& g, std::span<const double> faults_s) {
  draw_plot(canvas, samples, end_s, g);
  draw_frame(canvas, g);
  draw_led_names(canvas, measure, g);
  draw_effect_labels(canvas, labels, g);
  draw_fault_marks(canvas, faults_s, end_s, g);
  draw_time_axis(canvas, measure, end_s, g);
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

// At most kMaxLabelChars characters of `name`, as valid UTF-8, with an ellipsis when cut.
std::string label_text(const std::string& name) {
  std::string valid = sim::valid_utf8(name);
  std::size_t chars = 0;
  for (std::size_t i = 0; i < valid.size(); ++i) {
    if ((static_cast<unsigned char>(valid[i]) & 0xC0) == 0x80) continue;
    if (++chars > kMaxLabelChars) return valid.substr(0, i) + "\xE2\x80\xA6";
  }
  return valid;
}

cairo_status_t write_to_stream(void* closure, const unsigned char* data, unsigned int length) {
  auto& out = *static_cast<std::ostream*>(closure);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// A picture of `g`'s size drawn by `draw_on`, written to `out` in `format`.
template <typename Draw>
std::string render(Format format, const Geometry& g, const std::filesystem::path& name, std::ostream& out,
                   const Draw& draw_on) {
  if (format == Format::kSvg) {
    SvgCanvas canvas(g.width, g.height);
    draw_on(canvas);
    const std::string text = canvas.finish();
    if (!out.write(text.data(), static_cast<std::streamsize>(text.size()))) return "cannot write " + name.string();
    return {};
  }
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height), cairo_surface_destroy);
  if (cairo_status_t status = cairo_surface_status(surface.get()); status != CAIRO_STATUS_SUCCESS)
    return cairo_error(name, status);
  {
    ContextPtr cr(cairo_create(surface.get()), cairo_destroy);
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    CairoCanvas canvas(cr.get());
    draw_on(canvas);
  }
  if (cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), &write_to_stream, &out);
      status != CAIRO_STATUS_SUCCESS)
    return cairo_error(name, status);
  return {};
}

}  // namespace

std::string destination_error(const std::filesystem::path& path) {
  if (picture_format(path)) return {};
  return "unknown picture type '" + path.extension().string() + "' for " + path.string() +
         " (use .png or .svg)";
}

Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& name,
                      std::ostream& out, const Layout& layout) {
  return write_timeline(samples, end_s, name, out, layout, {});
}

Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& name,
                      std::ostream& out, const Layout& layout, std::span<const double> faults_s) {
  Result result;
  std::optional<Format> format = picture_format(name);
  if (!format) {
    result.error = destination_error(name);
    return result;
  }
  Geometry& g = result.geometry;
  if (samples.empty()) {
    // Nothing to draw: the picture says so, the way the plot would have stood.
    if (layout.plot_width < 1 || layout.plot_width > 20000) {
      result.error = "plot width out of range";
      return result;
    }
    g.plot_x = kLeftMargin;
    g.plot_y = kTopPad;
    g.width = g.plot_x + layout.plot_width + kRightMargin;
    g.height = g.plot_y + kLaneHeight + kAxisHeight;
    result.error = render(*format, g, name, out, [&](Canvas& canvas) {
      canvas.text(g.plot_x, g.plot_y + kLaneHeight + kFontSize, kNothingToDraw);
    });
    return result;
  }
  result.error = validate(samples, end_s, layout);
  if (!result.ok()) return result;
  // The last frame holds to the end, for at least a small share of the plot: a run that ends at a
  // latch (an image that idles right after its last frame) still shows that frame.
  const double final_share = std::min(0.5, static_cast<double>(kMinFinalPixels) / layout.plot_width);
  end_s = std::max(end_s, samples.back().time_s / (1 - final_share));

  g.span_s = end_s;
  g.plot_width = layout.plot_width;
  g.row_height = layout.row_height;
  g.rows = static_cast<int>(samples.front().leds.size());
  g.plot_x = kLeftMargin;
  const TextMeasure measure;
  std::vector<Label> labels;
  for (std::size_t i : effect_starts(samples)) {
    labels.push_back({g.plot_x + samples[i].time_s / end_s * g.plot_width, label_text(samples[i].effect)});
  }
  const auto [lanes, labels_right] = place_labels(labels, measure);
  g.width = std::max(g.plot_x + g.plot_width + kRightMargin, static_cast<int>(std::ceil(labels_right)) + 2);
  g.plot_y = kTopPad + lanes * kLaneHeight + kMarkFoot;
  g.height = g.plot_y + g.rows * g.row_height + kAxisHeight;
  for (const Label& label : labels) result.labels.push_back(placed(label, g));
  result.error = render(*format, g, name, out,
                        [&](Canvas& canvas) { draw(canvas, measure, samples, end_s, result.labels, g, faults_s); });
  return result;
}

Result write_timeline(std::span<const Sample> samples, double end_s, const std::filesystem::path& path,
                      const Layout& layout) {
  std::ostringstream picture;
  Result result = write_timeline(samples, end_s, path, picture, layout);
  if (!result.ok()) return result;
  const std::string bytes = std::move(picture).str();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
    out.close();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    result.error = "cannot write " + path.string();
  }
  return result;
}

}  // namespace timeline
