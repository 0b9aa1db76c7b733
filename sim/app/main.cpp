// boardsim [options] IMAGE.elf: runs a firmware image on the emulated board.
// Exit status: 0 clean run, 2 usage or input error, 3 firmware fault.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "frames_jsonl.h"
#include "gdb/server.h"
#include "live_loop.h"
#include "sim/board_profile.h"
#include "gdb/debug_adapter.h"
#include "sim/elf_image.h"
#include "sim/simulator.h"
#include "summary.h"
#include "timeline/frame_samples.h"
#include "vcd/pin_dump.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFault = 3;

int input_error(const std::string& message) {
  std::cerr << "boardsim: " << message << "\n";
  return kExitUsage;
}

// CLI11's own positive-number check names its whole range in the message; this one says it plainly.
const CLI::Validator kPositive(
    [](const std::string& input) -> std::string {
      char* end = nullptr;
      const double value = std::strtod(input.c_str(), &end);
      if (end != input.c_str() && *end == '\0' && value > 0) return {};
      return "must be a positive number, not " + input;
    },
    "POSITIVE");

}  // namespace

// Every failure of a run is caught below; what may still escape is bad_alloc from the set-up or from
// an error message, which ends the program either way.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  CLI::App app{"Runs a firmware image on the emulated LED board.\n"
               "On a terminal: a live view of the strip, paced to real time, until Ctrl-C.\n"
               "Otherwise (or with --batch): no animation; without a limit, one show pass\n"
               "(an image without a show loop runs until it idles). A summary ends every run.",
               "boardsim"};
  std::string image_path;
  std::string board_name;
  std::optional<std::uint64_t> frames, passes;
  std::optional<double> seconds;
  std::string frames_out, vcd_out;
  double speed = 1.0;
  bool fast = false, batch = false;
  std::optional<std::uint16_t> gdb_port;
  std::string timeline_out;
  app.add_option("IMAGE", image_path, "firmware image (ELF)")->required();
  app.add_option("--board", board_name, "board profile: trio, duo or single (default: from the image's symbols)")
      ->check(CLI::IsMember({"trio", "duo", "single"}));
  app.add_option("--frames", frames, "stop after N latched frames")->check(kPositive);
  app.add_option("--passes", passes, "stop after N passes of the show loop")->check(kPositive);
  app.add_option("--seconds", seconds, "stop after S seconds of simulated time")->check(kPositive);
  app.add_option("--frames-out", frames_out, "write every latched frame as JSON Lines to FILE");
  app.add_option("--vcd", vcd_out, "write a value change dump of the link lines to FILE");
  app.add_option("--speed", speed, "live pacing: X times real time")->check(kPositive);
  app.add_flag("--fast", fast, "live view without pacing: as fast as possible");
  app.add_flag("--batch", batch, "no live view even on a terminal");
  app.add_option("--gdb", gdb_port,
                 "before running, wait for gdb on 127.0.0.1:PORT (0: any free port) and let it drive; "
                 "the run goes on when it detaches");
  app.add_option("--timeline", timeline_out, "draw the LED colours over simulated time into FILE (.png or .svg)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "boardsim: " << e.what() << " (see --help)\n";
    return kExitUsage;
  }

  std::unique_ptr<sim::ElfImage> image;
  try {
    image = std::make_unique<sim::ElfImage>(sim::ElfImage::load(image_path));
  } catch (const sim::ImageError& e) {
    return input_error(image_path + ": " + e.what());
  }
  std::optional<sim::BoardKind> board =
      board_name.empty() ? sim::board_from_symbols(*image) : sim::board_from_name(board_name);
  if (!board)
    return input_error(image_path + ": no link routine (SendGSData, SendData or sentdata) to tell the board; use --board");

  std::ofstream frames_file, vcd_file;
  if (!frames_out.empty()) {
    frames_file.open(frames_out, std::ios::binary | std::ios::trunc);
    if (!frames_file) return input_error(frames_out + ": cannot be written");
  }
  if (!vcd_out.empty()) {
    vcd_file.open(vcd_out, std::ios::binary | std::ios::trunc);
    if (!vcd_file) return input_error(vcd_out + ": cannot be written");
  }

  if (!timeline_out.empty()) {
    if (std::string e = timeline::destination_error(timeline_out); !e.empty()) return input_error(e);
    if (!std::ofstream(timeline_out, std::ios::binary | std::ios::trunc)) return input_error(timeline_out + ": cannot be written");
  }

  try {
    sim::Simulator simulator(*image, *board);
    std::optional<timeline::FrameSamples> timeline_samples;
    if (!timeline_out.empty()) timeline_samples.emplace(simulator);
    if (frames_file.is_open())
      simulator.add_frame_listener([&](const sim::FrameRecord& f) { boardsim::write_frame_json(frames_file, f); });
    std::unique_ptr<vcd::PinDump> vcd;
    if (vcd_file.is_open()) vcd = std::make_unique<vcd::PinDump>(simulator, vcd_file);
    const bool terminal = isatty(STDOUT_FILENO) && !batch;
    sim::Limits limits;
    limits.frames = frames;
    limits.passes = passes;
    limits.seconds = seconds;
    if (!terminal && !frames && !passes && !seconds) limits.passes = 1;

    bool killed = false;  // by the debugger: no run after the session
    if (gdb_port) {
      gdb::Server server(std::cerr);  // tells its own problems there
      if (!server.listen(*gdb_port)) return kExitUsage;
      std::cerr << "boardsim: waiting for gdb on 127.0.0.1:" << server.port() << std::endl;
      sim::DebugAdapter target(simulator);
      const gdb::Server::Outcome outcome = server.serve(target);
      if (outcome == gdb::Server::Outcome::kFailed) return kExitUsage;
      killed = outcome == gdb::Server::Outcome::kKilled;
    }
    boardsim::LiveOptions live{terminal, terminal && !fast, speed};
    const sim::Stop stop = killed ? sim::Stop::kInterrupted : boardsim::run_loop(simulator, limits, live, std::cout);
    if (vcd) vcd->finish();
    frames_file.flush();
    boardsim::print_summary(std::cout, simulator, stop);
    if (timeline_samples) {
      const timeline::Result picture =
          timeline::write_timeline(timeline_samples->samples(), simulator.seconds(), timeline_out);
      if (!picture.ok()) return input_error(picture.error);
    }
    if (stop == sim::Stop::kFault) {
      std::cerr << "boardsim: " << image_path << ": firmware fault: " << boardsim::fault_line(*simulator.fault()) << "\n";
      return kExitFault;
    }
  } catch (const std::exception& e) {
    return input_error(image_path + ": " + e.what());
  }
  return 0;
}
