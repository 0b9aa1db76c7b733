/*
 * Draws a run's folded stacks as nested SVG rectangles. write_flame_graph splits each stack at its
 * ';' and adds its cycles to every frame along that path of a tree, so a frame is at least as wide
 * as its callees together. The depth of the finished tree sets the picture's height, and only then
 * can write_frame draw from the root up. Names and the title pass through svg_text on their way
 * out.
 */
#include "profile/flame_graph.h"

#include <cstdio>
#include <map>
#include <memory>

#include "folded_writer.h"

namespace profile {
namespace {

constexpr double kWidth = 1200;
constexpr double kMargin = 10;
constexpr double kRowHeight = 17;
constexpr double kTop = 34;  // the title above the frames
constexpr double kBottom = 10;
constexpr double kCharWidth = 7;  // of the 12-pixel sans-serif labels, about

// A function at one place in the tree. Calls from several sites of the same caller share a frame,
// while a recursive call gets another one a level up.
struct Frame {
  std::uint64_t cycles = 0;
  std::map<std::string, std::unique_ptr<Frame>> above;  // callees by name
};

// A warm colour of its own for each name, the same in every graph.
std::string colour_of(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", 205 + h % 50, (h >> 8) % 230, (h >> 16) % 55);
  return text;
}

bool continues(const std::string& s, std::size_t i) {
  return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}

// The name within `width` pixels (nothing below three characters), cut with "..": its start and,
// where there is room, its end, where names of a family differ (breath_fresh_Red, ..._Green).
std::string label(const std::string& name, double width) {
  // Counts bytes, not characters. The smallest width drawn is 0.1, and (0.1 - 6) / 7 is about
  // -0.84, which truncates to 0; -1 or less would have no defined conversion to an unsigned type.
  const auto fits = static_cast<std::size_t>((width - 6) / kCharWidth);
  if (fits < 3) return {};
  if (name.size() <= fits) return name;
  constexpr std::size_t kRoomForAnEnd = 10, kStart = 4;
  std::size_t start = fits >= kRoomForAnEnd ? kStart : fits - 2;
  // With room for 12, breath_fresh_Green (18 bytes) keeps its first 4 and those from 18 - (12 - 4
  // - 2) = 12 on: brea.._Green. The loops below move the cuts apart, so the label can only get
  // shorter.
  std::size_t end = fits >= kRoomForAnEnd ? name.size() - (fits - kStart - 2) : name.size();
  while (start > 0 && continues(name, start)) --start;  // whole characters only
  while (continues(name, end)) ++end;
  return name.substr(0, start) + ".." + name.substr(end);
}

int depth_of(const Frame& f) {
  int d = 0;
  for (const auto& [name, above] : f.above) d = std::max(d, 1 + depth_of(*above));
  return d;
}

void write_frame(std::ostream& out, const std::string& name, const Frame& f, double x, int row,
                 double height, std::uint64_t total) {
  const double scale = (kWidth - 2 * kMargin) / static_cast<double>(total);
  const double width = static_cast<double>(f.cycles) * scale;
  if (width < 0.1) return;  // too narrow to see, and so is everything above it
  // SVG's y grows downwards, rows grow upwards: with three rows the height is 95, row 0 lies at 68
  // and row 2 at 34, just below the title's space.
  const double y = height - kBottom - (row + 1) * kRowHeight;
  char geometry[160];
  std::snprintf(geometry, sizeof geometry, "x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\"",
                x, y, width, kRowHeight - 1);
  char share[32];
  std::snprintf(share, sizeof share, "%.2f",
                100.0 * static_cast<double>(f.cycles) / static_cast<double>(total));
  out << "<g><title>" << svg_text(name) << ": " << f.cycles << " cycles (" << share
      << " %)</title><rect " << geometry << " rx=\"2\" fill=\"" << colour_of(name) << "\"/>";
  if (const std::string text = label(name, width); !text.empty()) {
    char at[64];
    std::snprintf(at, sizeof at, "x=\"%.2f\" y=\"%.1f\"", x + 3, y + kRowHeight - 5);
    out << "<text " << at << ">" << svg_text(text) << "</text>";
  }
  out << "</g>\n";
  // Callees fill their caller's width from the left in name order; the gap that remains at the
  // right is the caller's own cycles.
  double next = x;
  for (const auto& [callee, above] : f.above) {
    write_frame(out, callee, *above, next, row + 1, height, total);
    // Advances past callees too narrow to be drawn as well, so that their siblings keep their
    // places.
    next += static_cast<double>(above->cycles) * scale;
  }
}

}  // namespace

std::string svg_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed and turn
      // into '?'.
      default:
        // XML has no place for control characters, not even as references.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

void write_flame_graph(std::ostream& out, const RunProfile& run,
                       const std::vector<std::string>& effects, const std::string& title) {
  Frame all;
  for (const auto& [stack, cycles] : folded_stacks(run, effects)) {
    all.cycles += cycles;
    Frame* f = &all;
    // In a;bc the parts are [0, 1) and [2, 4). At the last part find gives npos, min makes it 4,
    // and begin becomes 5, which ends the loop.
    for (std::size_t begin = 0; begin <= stack.size();) {
      const std::size_t end = std::min(stack.find(';', begin), stack.size());
      auto& above = f->above[stack.substr(begin, end - begin)];
      if (!above) above = std::make_unique<Frame>();
      f = above.get();
      f->cycles += cycles;
      begin = end + 1;
    }
  }
  const double height = kTop + (depth_of(all) + 1) * kRowHeight + kBottom;
  char size[96];
  std::snprintf(size, sizeof size, "width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\"",
                kWidth, height, kWidth, height);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      << size << " font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#f8f8f8\"/>\n"
      << "<text x=\"" << kWidth / 2 << "\" y=\"22\" text-anchor=\"middle\" font-size=\"16\">"
      << svg_text(title) << "</text>\n";
  // write_frame divides by the total, so a run without cycles gets the background and title alone.
  if (all.cycles > 0) write_frame(out, "all", all, kMargin, 0, height, all.cycles);
  out << "</svg>\n";
}

}  // namespace profile
