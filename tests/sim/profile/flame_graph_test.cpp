// The flame graph of a trio-effects pass (--profile run.svg): the whole run at the bottom, the
// effects above it as roots, each as wide as its cycles in the run's timeline, callees within their
// callers; and Chromium draws each root in its colour where the file puts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "headless_chromium.h"
#include "images.h"
#include "png_reader.h"
#include "profile/flame_graph.h"
#include "profile/run_profiler.h"
#include "scratch_dir.h"
#include "sim/board/board_profile.h"
#include "sim/simulator.h"

namespace {

struct Drawn {
  std::string name;
  std::uint64_t cycles;
  double x, y, width;
  int r, g, b;
};

std::vector<Drawn> frames_of(const std::string& svg) {
  static const std::regex frame(
      "<g><title>(.*): ([0-9]+) cycles \\([0-9.]+ %\\)</title><rect x=\"([0-9.]+)\" "
      "y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"[0-9.]+\" rx=\"2\" "
      "fill=\"rgb\\(([0-9]+),([0-9]+),([0-9]+)\\)\"/>");
  std::vector<Drawn> out;
  std::istringstream in(svg);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, frame)) continue;
    out.push_back({m[1], std::stoull(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5]),
                   std::stoi(m[6]), std::stoi(m[7]), std::stoi(m[8])});
  }
  return out;
}

TEST(FlameGraph, EffectsAreTheRootsAsWideAsTheirCycles) {
  test_support::ScratchDir scratch("flame_graph_test");
  const std::string path = test_support::image_path("trio-effects");
  const sim::ElfImage image = sim::ElfImage::load(path);
  sim::Simulator simulator(image, *sim::board_from_symbols(image));
  profile::RunProfiler profiler(path, simulator);
  sim::Limits limits;
  limits.passes = 1;
  simulator.run(limits);
  std::ostringstream out;
  profiler.write_profile(out, profile::ProfileFormat::kFlameGraph, {}, path);
  const std::string svg = out.str();
  EXPECT_EQ(svg.find("<script"), std::string::npos);
  EXPECT_EQ(svg.find("href"), std::string::npos) << "nothing outside the file";

  const std::vector<Drawn> frames = frames_of(svg);
  ASSERT_FALSE(frames.empty()) << svg.substr(0, 2000);
  const Drawn& all = frames.front();
  EXPECT_EQ(all.name, "all");
  EXPECT_EQ(all.cycles, simulator.cycles());
  std::map<double, std::vector<const Drawn*>> rows;  // by y, the bottom row last
  for (const Drawn& f : frames) rows[f.y].push_back(&f);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows.rbegin()->second.size(), 1u) << "the whole run alone at the bottom";

  // The roots: the effects with their cycles of the timeline, the rest main's and the reset
  // handler's.
  std::map<std::string, std::uint64_t> effects;
  for (const sim::EffectSegment& s : simulator.show().segments())
    effects[s.effect] += s.end_cycle - s.start_cycle;
  std::map<std::string, std::uint64_t> roots;
  const auto& root_row = std::next(rows.rbegin())->second;
  for (const Drawn* f : root_row) roots[f->name] = f->cycles;
  std::uint64_t root_cycles = 0;
  for (const auto& [name, cycles] : roots) {
    root_cycles += cycles;
    if (effects.count(name)) {
      EXPECT_EQ(cycles, effects.at(name)) << name;
    } else {
      EXPECT_TRUE(name == "main" || name == "Reset_Handler") << name;
    }
  }
  // Only roots under a tenth of a pixel each are left out: under a pixel in all.
  EXPECT_LE(root_cycles, all.cycles);
  EXPECT_LT(
      static_cast<double>(all.cycles - root_cycles) * all.width / static_cast<double>(all.cycles),
      1.0);
  for (const auto& [name, cycles] : effects)
    EXPECT_TRUE(roots.count(name)) << name << " is not a root";

  // Widths follow the cycles; each row's frames lie side by side within the whole run's.
  const double per_cycle = all.width / static_cast<double>(all.cycles);
  for (const auto& [y, row] : rows) {
    double right = all.x;
    for (const Drawn* f : row) {
      // Written to a hundredth of a pixel.
      EXPECT_NEAR(f->width, static_cast<double>(f->cycles) * per_cycle, 0.006) << f->name;
      EXPECT_GE(f->x, right - 0.011) << f->name << " overlaps the frame left of it";
      right = f->x + f->width;
    }
    EXPECT_LE(right, all.x + all.width + 0.011);
  }

  const std::string chromium = headless::find_chromium();
  ASSERT_FALSE(chromium.empty()) << "no Chromium (CHROMIUM=/path/to/browser)";
  const std::filesystem::path file = scratch.path("run.svg"), shot = scratch.path("run.png");
  std::ofstream(file) << svg;
  headless::Chromium browser(chromium, scratch.path("chromium"));
  ASSERT_EQ(browser.run({"--screenshot=" + shot.string()}, "file://" + file.string(),
                        scratch.path("chromium.out"), 1200, 400),
            0);
  PngReader png(shot.string());
  ASSERT_TRUE(png.ok());
  int checked = 0;
  for (const Drawn* f : root_row) {
    if (f->width < 4) continue;
    // Left of the label, half-way up.
    const auto px = png.at(static_cast<int>(f->x) + 1, static_cast<int>(f->y + 8));
    EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{f->r, f->g, f->b}))
        << f->name;
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

// Names from the image go into the file as text that any XML reader takes.
TEST(FlameGraph, NamesAreWrittenAsXmlText) {
  const struct {
    const char* name;
    const char* written;
  } cases[] = {
      {"operator<<", "operator&lt;&lt;"},
      {"a&b \"c\" d>e", "a&amp;b &quot;c&quot; d&gt;e"},
      {"bell\x07tab\tnew\nline", "bell?tab?new?line"},
      {"Gr\xc3\xbcn", "Gr\xc3\xbcn"},
  };
  for (const auto& c : cases) EXPECT_EQ(profile::svg_text(c.name), c.written) << c.name;
}

}  // namespace
