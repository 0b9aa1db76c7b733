// The GTKWave save file beside boardsim's VCD: what it says, and the viewer itself loading both.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../timeline/png_reader.h"
#include "command.h"
#include "vcd/gtkw_writer.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The viewer's zoom z shows 2^-z time units per pixel.
// The number after `key` in `text` (NaN when there is none).
double number_after(const std::string& text, const std::string& key) {
  const auto at = text.find(key);
  return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + key.size(), nullptr);
}

double zoom_of(const std::string& save_file) { return number_after(save_file, "\n*"); }

// The viewer's zoom z draws 2^-z time units over 200 pixels.
double units_per_pixel(double zoom) { return std::pow(2.0, -zoom) / 200; }

TEST(GtkwSaveFile, ListsTheWiresInOrderUnderTheModuleAndSpansTheFirstTwoFrames) {
  EXPECT_EQ(vcd::save_file_path("out/leds.vcd"), fs::path("out/leds.gtkw"));
  EXPECT_EQ(vcd::save_file_path("leds"), fs::path("leds.gtkw"));
  const struct {
    std::uint64_t end_ns;
    std::optional<std::uint64_t> second_latch_ns;
    std::uint64_t window_ns;
  } cases[] = {
      {2'511'167, std::nullopt, 2'511'167},             // one frame or none: the whole recording
      {6'958'250, 6'958'000, 6'958'250},                // ends at its second latch
      {8'700'000'000, 6'982'000, 6'982'000 * 21 / 20},  // a long run: up to a little after it
  };
  for (const auto& c : cases) {
    const vcd::SaveFile file{
        "dir/leds.vcd", "board", {"shift_clock", "data", "latch"}, c.end_ns, c.second_latch_ns};
    EXPECT_EQ(vcd::window_ns(file), c.window_ns);
    std::ostringstream out;
    vcd::write_save_file(out, file);
    const std::string text = out.str();
    EXPECT_NE(text.find("[dumpfile] \"" + (fs::current_path() / "dir/leds.vcd").string() + "\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("@28\nboard.shift_clock\nboard.data\nboard.latch\n"), std::string::npos)
        << text;
    // Between 700 and 940 pixels hold the window: all of it fits the viewer's wave pane (940
    // pixels in a window of the size asked for), and fills most of it.
    const double pixels = static_cast<double>(c.window_ns) / units_per_pixel(zoom_of(text));
    EXPECT_GT(pixels, 700) << text;
    EXPECT_LT(pixels, 940) << text;
  }
}

TEST(GtkwSaveFile, GtkwaveOpensTheRunOnItsWaveforms) {
  const fs::path dir =
      fs::temp_directory_path() / ("gtkw_viewer_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path vcd = dir / "leds.vcd", gtkw = dir / "leds.gtkw", probe = dir / "probe.tcl";
  const CommandResult sim = run(std::string(BOARDSIM_PROGRAM) + " --batch --frames 2 --vcd " +
                                vcd.string() + " " + FIRMWARE_OUTPUT_DIR + "/trio-white.elf");
  ASSERT_EQ(sim.status, 0) << sim.output;
  ASSERT_TRUE(fs::exists(gtkw));
  std::ofstream(probe)
      << "set n [gtkwave::getTotalNumTraces]\n"
         "for {set i 0} {$i < $n} {incr i} { puts \"trace [gtkwave::getTraceNameFromIndex $i]\" }\n"
         "puts \"zoom [gtkwave::getZoomFactor]\"\n"
         "gtkwave::/File/Quit\n";
  const CommandResult viewer =
      run(std::string(XVFB_RUN_PROGRAM) + " -a " + GTKWAVE_PROGRAM + " -S " + probe.string() + " " +
          vcd.string() + " " + gtkw.string());
  const std::string& output = viewer.output;
  EXPECT_EQ(viewer.status, 0) << output;
  EXPECT_EQ(output.find("rror"), std::string::npos) << output;
  // The wires of the save file, in its order: the viewer found each one in the VCD.
  EXPECT_NE(output.find("trace shift_clock\ntrace data\ntrace latch\ntrace blank\ntrace mode\n"),
            std::string::npos)
      << output;
  EXPECT_NEAR(number_after(output, "zoom "), zoom_of(slurp(gtkw)), 1e-3)
      << "the save file's zoom is taken";
  fs::remove_all(dir);
}

// What the viewer draws: gtkwave on a virtual screen, its window's picture, and in the wave pane
// each trace's row, where a transition is a pixel column in which the trace's green runs across
// the row (from one level to the other) rather than along it.
struct Screenshot {
  explicit Screenshot(const fs::path& png) : image(png.string()) {}
  PngReader image;

  static bool green(const std::array<std::uint8_t, 3>& p) {
    return p[1] > 120 && p[0] < 90 && p[2] < 90;
  }
  static bool dark(const std::array<std::uint8_t, 3>& p) {
    return p[0] < 40 && p[1] < 40;
  }  // grid lines are blue
  static bool text(const std::array<std::uint8_t, 3>& p) {
    return p[0] < 100 && p[1] < 100 && p[2] < 100;
  }

  // The wave pane's columns: the longest dark run across a row low in the window, below the traces.
  std::pair<int, int> wave_columns() const {
    const int y = image.height() * 4 / 5;
    int best_start = 0, best_end = 0;
    for (int x = 0; x < image.width();) {
      int end = x;
      while (end < image.width() && dark(image.at(end, y))) ++end;
      if (end - x > best_end - best_start) best_start = x, best_end = end;
      x = end + 1;
    }
    return {best_start, best_end};
  }
  // The centres of the text lines in the names column, left of the wave pane, top to bottom.
  std::vector<int> name_rows(int wave_left) const {
    std::vector<int> centres;
    int first = -1;
    for (int y = 0; y < image.height(); ++y) {
      bool any = false;
      for (int x = std::max(0, wave_left - 150); x < wave_left - 8 && !any; ++x)
        any = text(image.at(x, y));
      if (any && first < 0) first = y;
      if (!any && first >= 0) {
        centres.push_back((first + y - 1) / 2);
        first = -1;
      }
    }
    return centres;
  }
  // The columns in [left, right) where the green of the row from `top` to `bottom` spans more than
  // a third of its height.
  std::vector<int> transitions(int left, int right, int top, int bottom) const {
    std::vector<int> columns;
    for (int x = left; x < right; ++x) {
      int low = bottom, high = top - 1;
      for (int y = top; y < bottom; ++y)
        if (green(image.at(x, y))) low = std::min(low, y), high = std::max(high, y);
      if (high - low >= (bottom - top) / 3) columns.push_back(x);
    }
    return columns;
  }
};

// Each wire's change times in a VCD written by boardsim, from its first value at #0, which the
// viewer draws as an edge from the unknown level before it.
std::vector<std::pair<std::string, std::vector<std::uint64_t>>> changes_of(const fs::path& vcd) {
  std::ifstream in(vcd);
  std::vector<std::pair<std::string, std::vector<std::uint64_t>>> wires;
  std::vector<std::string> ids;
  std::uint64_t now = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "$var") {
      std::string type, width, id, name;
      words >> type >> width >> id >> name;
      ids.push_back(id);
      wires.push_back({name, {}});
    } else if (!first.empty() && first[0] == '#') {
      now = std::stoull(first.substr(1));
    } else if (!first.empty() && (first[0] == '0' || first[0] == '1')) {
      const auto at = std::find(ids.begin(), ids.end(), first.substr(1));
      if (at != ids.end()) wires[static_cast<std::size_t>(at - ids.begin())].second.push_back(now);
    }
  }
  return wires;
}

// Columns of `a` with none of `b` within `tolerance`.
std::vector<int> unmatched(const std::vector<int>& a, const std::vector<int>& b, int tolerance) {
  std::vector<int> out;
  for (int x : a) {
    const auto near = std::lower_bound(b.begin(), b.end(), x - tolerance);
    if (near == b.end() || *near > x + tolerance) out.push_back(x);
  }
  return out;
}

// The README's run, as GTKWave shows it on opening: each line's transitions drawn where the dump
// has them, the whole run in view, the lines in the save file's order under their names.
TEST(GtkwSaveFile, GtkwaveDrawsEveryLinesTransitionsWhereTheDumpHasThem) {
  const fs::path dir =
      fs::temp_directory_path() / ("gtkw_screenshot_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path vcd = dir / "leds.vcd", gtkw = dir / "leds.gtkw", script = dir / "shot.sh",
                 png = dir / "shot.png";
  const CommandResult sim = run(std::string(BOARDSIM_PROGRAM) + " --batch --frames 2 --vcd " +
                                vcd.string() + " " + FIRMWARE_OUTPUT_DIR + "/trio-white.elf");
  ASSERT_EQ(sim.status, 0) << sim.output;
  // No window manager: the window takes the size the save file asks for.
  std::ofstream(script) << GTKWAVE_PROGRAM << " '" << vcd.string() << "' '" << gtkw.string()
                        << "' &\n"
                        << "viewer=$!\n"
                        << "window=$(" << XDOTOOL_PROGRAM << " search --sync --name 'GTKWave - ')\n"
                        << "sleep 2\n"  // drawn by then
                        << IMPORT_PROGRAM << " -window \"$window\" '" << png.string() << "'\n"
                        << "status=$?\nkill $viewer\nexit $status\n";
  const CommandResult shot = run("timeout 120 " + std::string(XVFB_RUN_PROGRAM) +
                                 " -a -s '-screen 0 1600x1000x24' bash " + script.string());
  ASSERT_EQ(shot.status, 0) << shot.output;
  const Screenshot screen(png);
  ASSERT_TRUE(screen.image.ok());
  const auto [left, right] = screen.wave_columns();
  ASSERT_GT(right - left, 600) << "the wave pane is most of the window";
  const std::vector<int> rows = screen.name_rows(left);
  ASSERT_GE(rows.size(), 6u) << "the heading and the five names";
  const std::vector<std::string> order = {"shift_clock", "data", "latch", "blank", "mode"};
  const int pitch = rows[rows.size() - 1] - rows[rows.size() - 2];
  const double per_pixel = units_per_pixel(zoom_of(slurp(gtkw)));
  const auto changes = changes_of(vcd);
  int lines_with_changes = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(order[i]);
    const auto wire = std::find_if(changes.begin(), changes.end(),
                                   [&](const auto& w) { return w.first == order[i]; });
    ASSERT_NE(wire, changes.end());
    std::vector<int> expected;
    for (std::uint64_t t : wire->second)
      expected.push_back(left + static_cast<int>(std::lround(t / per_pixel)));
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    if (expected.size() > 1) {
      ++lines_with_changes;
      EXPECT_LT(expected.back(), right) << "the last change is in view";
    }
    const int centre = rows[rows.size() - order.size() + i];
    const std::vector<int> drawn =
        screen.transitions(left, right, centre - pitch / 2, centre + pitch / 2);
    const std::vector<int> missing = unmatched(expected, drawn, 3),
                           extra = unmatched(drawn, expected, 3);
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << expected.size()
                                 << " changes not drawn, first at x "
                                 << (missing.empty() ? 0 : missing.front());
    EXPECT_TRUE(extra.empty()) << extra.size()
                               << " transitions drawn where the dump has none, first at x "
                               << (extra.empty() ? 0 : extra.front());
  }
  EXPECT_EQ(lines_with_changes, 4) << "all but the blank line, held low, change after the start";
  fs::remove_all(dir);
}

}  // namespace
