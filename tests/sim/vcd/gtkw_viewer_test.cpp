// The GTKWave save file beside boardsim's VCD: what it says, and the viewer itself loading both.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

TEST(GtkwSaveFile, ListsTheWiresInOrderUnderTheModuleAndSpansTheRecording) {
  EXPECT_EQ(vcd::save_file_path("out/leds.vcd"), fs::path("out/leds.gtkw"));
  EXPECT_EQ(vcd::save_file_path("leds"), fs::path("leds.gtkw"));
  for (std::uint64_t end_ns : {2'511'167ull, 8'700'000'000ull}) {
    std::ostringstream out;
    vcd::write_save_file(out, {"dir/leds.vcd", "board", {"shift_clock", "data", "latch"}, end_ns});
    const std::string text = out.str();
    EXPECT_NE(text.find("[dumpfile] \"" + (fs::current_path() / "dir/leds.vcd").string() + "\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("@28\nboard.shift_clock\nboard.data\nboard.latch\n"), std::string::npos)
        << text;
    // Between 500 and 1400 pixels hold the whole recording: all of it fits the window, and fills
    // most of it.
    const double units_per_pixel = std::pow(2.0, -zoom_of(text));
    EXPECT_GT(end_ns / units_per_pixel, 500) << text;
    EXPECT_LT(end_ns / units_per_pixel, 1400) << text;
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

}  // namespace
