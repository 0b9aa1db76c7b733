// boardsim [options] IMAGE.elf: runs a firmware image on the emulated board.
// Exit status: 0 clean run, 2 usage or input error, 3 firmware fault or a run that cannot end,
// 4 the run differs from the --compare reference.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_errors.h"
#include "compare/compare_run.h"
#include "compare/difference_report.h"
#include "end_reason.h"
#include "frames_jsonl.h"
#include "gdb/debug_adapter.h"
#include "gdb/server.h"
#include "html/show_recorder.h"
#include "live_loop.h"
#include "profile/run_profiler.h"
#include "sim/board_profile.h"
#include "sim/elf_image.h"
#include "sim/simulator.h"
#include "summary.h"
#include "timeline/frame_samples.h"
#include "vcd/gtkw_writer.h"
#include "vcd/pin_dump.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFault = 3;
constexpr int kExitDiffers = 4;

int input_error(const std::string& message) {
  std::cerr << "boardsim: " << message << "\n";
  return kExitUsage;
}

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  the run ended as asked: its limit, the image idles, or Ctrl-C\n"
    "  2  a usage or input error, or a --board that does not fit the image (one line on stderr)\n"
    "  3  a firmware fault, or a --frames/--passes run that cannot end: no frame latches\n"
    "  4  the run differs from the --compare reference\n";

// The link lines as a waveform viewer shows them: the clock, the data it shifts, then the strobes.
std::vector<std::string> viewer_order(const sim::BoardProfile& board) {
  std::vector<std::string> names;
  for (chain::Line l : {chain::Line::kShiftClock, chain::Line::kData, chain::Line::kLatch, chain::Line::kBlank,
                        chain::Line::kMode})
    if (board.lines[static_cast<std::size_t>(l)]) names.emplace_back(sim::line_name(l));
  return names;
}

}  // namespace

// Every failure of a run is caught below; what may still escape is bad_alloc from the set-up or from
// an error message, which ends the program either way.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  CLI::App app{"Runs a firmware image on the emulated LED board.\n"
               "On a terminal: a live view of the strip, paced to real time, until q or Ctrl-C.\n"
               "Otherwise (with --batch, or an option that writes a file): no animation;\n"
               "without a limit, one show pass\n"
               "(an image without a show loop runs until it idles). A summary ends every run.",
               "boardsim"};
  app.footer(kExitCodes);
  app.set_version_flag("--version", "boardsim " BOARDSIM_VERSION);
  std::string image_path;
  std::string board_name;
  std::optional<std::uint64_t> frames, passes;
  std::optional<double> seconds;
  std::string frames_out, vcd_out;
  double speed = 1.0;
  bool fast = false, batch = false;
  std::optional<std::uint16_t> gdb_port;
  bool gdb_at_difference = false;
  std::uint64_t gdb_history_mb = sim::History::kDefaultBytes >> 20;
  std::string timeline_out, html_out;
  std::string compare_with;
  compare::CompareOptions compare_options;
  std::string coverage_out, profile_out;
  std::vector<std::string> source_prefixes;
  app.add_option("IMAGE", image_path, "firmware image (ELF)")
      ->required()
      ->option_text("REQUIRED")
      ->check(boardsim::kFileName);
  app.add_option("--board", board_name, "board profile: " + sim::board_names() + " (default: from the image's symbols)")
      ->check(boardsim::kBoardName)
      ->option_text("BOARD");
  app.add_option("--frames", frames, "stop after N latched frames")->check(boardsim::kPositiveCount)->option_text("N");
  app.add_option("--passes", passes, "stop after N passes of the show loop")->check(boardsim::kPositiveCount)->option_text("N");
  app.add_option("--seconds", seconds, "stop after S seconds of simulated time")->check(boardsim::kPositiveNumber)->option_text("S");
  app.add_option("--frames-out", frames_out, "write every latched frame as JSON Lines to FILE")->option_text("FILE");
  app.add_option("--vcd", vcd_out,
                 "write a value change dump of the link lines to FILE, and beside it a GTKWave save file "
                 "(FILE with the ending .gtkw)")
      ->option_text("FILE");
  app.add_option("--speed", speed, "live pacing: X times real time")->check(boardsim::kPositiveNumber)->option_text("X");
  app.add_flag("--fast", fast, "live view without pacing: as fast as possible");
  app.add_flag("--batch", batch, "no live view even on a terminal");
  auto* gdb_option = app.add_option("--gdb", gdb_port,
                 "before running, wait for gdb on 127.0.0.1:PORT (0: any free port) and let it drive; "
                 "the run goes on when it detaches")
      ->check(boardsim::kPortNumber)
      ->option_text("PORT");
  app.add_option("--timeline", timeline_out, "draw the LED colours over simulated time into FILE (.png or .svg)")
      ->option_text("FILE");
  app.add_option("--html", html_out, "write a web page that plays the run into FILE (.html)")->option_text("FILE");
  auto* compare_option = app.add_option("--compare", compare_with,
                 "compare every latched frame with REF, a --frames-out log (plain or gzip) or another "
                 "image run alongside; the first difference ends the run (exit status 4)")
      ->option_text("REF")
      ->check(boardsim::kFileName);
  auto* timing = app.add_flag("--compare-timing", compare_options.timing,
                              "with --compare: also the cycle of each latch")
                    ->needs(compare_option);
  app.add_option("--timing-tolerance", compare_options.tolerance,
                 "with --compare-timing: cycles a latch may move (default 0)")
      ->option_text("CYCLES")
      ->check(boardsim::kCycleCount)
      ->needs(timing);
  app.add_flag("--gdb-at-difference", gdb_at_difference,
               "with --compare and --gdb: run at full speed to the first frame that differs, print the "
               "difference, then wait for gdb stopped at that latch, with the history before it")
      ->needs(compare_option)
      ->needs(gdb_option);
  app.add_option("--gdb-history", gdb_history_mb,
                 "with --gdb: megabytes of snapshots kept for reverse execution (default 64)")
      ->check(boardsim::kPositiveCount)
      ->option_text("MB")
      ->needs(gdb_option);
  app.add_option("--coverage", coverage_out, "write the run's coverage as an lcov tracefile to FILE (.info)")
      ->option_text("FILE");
  app.add_option("--profile", profile_out, "write the run's cycle profile to FILE: .callgrind, or .folded (stacks)")
      ->option_text("FILE")
      ->check([](const std::string& f) { return profile::profile_format(f) ? "" : f + ": ends in neither .callgrind nor .folded"; });
  app.add_option("--source-prefix", source_prefixes, "in --coverage and --profile, source paths under OLD as under NEW")
      ->option_text("OLD=NEW")
      ->check([](const std::string& p) { return profile::parse_source_prefix(p) ? "" : p + ": is not OLD=NEW"; });
  if (const auto typo = boardsim::unknown_option(app, std::vector<std::string>(argv + 1, argv + argc)))
    return input_error(*typo);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return input_error(boardsim::usage_error(e));
  }

  std::unique_ptr<sim::ElfImage> image;
  try {
    image = std::make_unique<sim::ElfImage>(sim::ElfImage::load(image_path));
  } catch (const sim::ImageError& e) {
    return input_error(image_path + ": " + e.what());
  }
  const std::optional<sim::BoardKind> told = sim::board_from_symbols(*image);
  std::optional<sim::BoardKind> board = board_name.empty() ? told : sim::board_from_name(board_name);
  if (told && board && *told != *board)
    return input_error(image_path + ": the image is for the " + std::string(sim::profile(*told).name) +
                       " board, not the " + board_name + " board that --board names");
  if (!board)
    return input_error(image_path + ": no link routine (" + sim::link_routines() + ") to tell the board; use --board");

  std::error_code same_error;
  if (!compare_with.empty() && !frames_out.empty() && std::filesystem::equivalent(compare_with, frames_out, same_error))
    return input_error(frames_out + ": is also the --compare reference; it would be overwritten");
  for (const auto& [out, other] : {std::pair{coverage_out, profile_out}, std::pair{profile_out, coverage_out}})
    if (std::string e = out.empty() ? "" : profile::output_clash(out, {image_path, compare_with, other}); !e.empty())
      return input_error(e);
  std::ofstream frames_file, vcd_file;
  if (!frames_out.empty()) {
    frames_file.open(frames_out, std::ios::binary | std::ios::trunc);
    if (!frames_file) return input_error(frames_out + ": cannot be written");
  }
  std::ofstream gtkw_file;
  if (!vcd_out.empty()) {
    vcd_file.open(vcd_out, std::ios::binary | std::ios::trunc);
    if (!vcd_file) return input_error(vcd_out + ": cannot be written");
    const std::string gtkw_out = vcd::save_file_path(vcd_out).string();
    if (gtkw_out == vcd_out) return input_error(vcd_out + ": ends in .gtkw, the name of its GTKWave save file");
    gtkw_file.open(gtkw_out, std::ios::binary | std::ios::trunc);
    if (!gtkw_file) return input_error(gtkw_out + ": cannot be written");
  }

  if (!timeline_out.empty()) {
    if (std::string e = timeline::destination_error(timeline_out); !e.empty()) return input_error(e);
    if (!std::ofstream(timeline_out, std::ios::binary | std::ios::trunc)) return input_error(timeline_out + ": cannot be written");
  }
  if (!html_out.empty()) {
    if (std::string e = html::destination_error(html_out); !e.empty()) return input_error(e);
    if (!std::ofstream(html_out, std::ios::binary | std::ios::trunc)) return input_error(html_out + ": cannot be written");
  }

  try {
    sim::Simulator simulator(*image, *board);
    std::optional<timeline::FrameSamples> timeline_samples;
    if (!timeline_out.empty()) timeline_samples.emplace(simulator);
    std::optional<html::ShowRecorder> html_show;
    if (!html_out.empty()) html_show.emplace(simulator);
    if (frames_file.is_open())
      simulator.add_frame_listener([&](const sim::FrameRecord& f) { boardsim::write_frame_json(frames_file, f); });
    std::optional<profile::RunProfiler> profiler;
    if (!coverage_out.empty() || !profile_out.empty()) profiler.emplace(image_path, simulator);
    std::unique_ptr<vcd::PinDump> vcd;
    std::optional<std::uint64_t> second_latch_ns;  // where the GTKWave save file's window ends
    if (vcd_file.is_open()) {
      vcd = std::make_unique<vcd::PinDump>(simulator, vcd_file);
      simulator.add_frame_listener([&](const sim::FrameRecord& f) {
        if (f.index == 1) second_latch_ns = static_cast<std::uint64_t>(std::llround(f.time_s * 1e9));
      });
    }
    // A run that writes a file is batch: the file is what was asked for, not a show first.
    const bool writes_file = !frames_out.empty() || !vcd_out.empty() || !timeline_out.empty() || !html_out.empty() ||
                             !coverage_out.empty() || !profile_out.empty();
    const bool terminal = isatty(STDOUT_FILENO) && !batch && compare_with.empty() && !writes_file;
    sim::Limits limits;
    limits.frames = frames;
    limits.passes = passes;
    limits.seconds = seconds;
    if (!terminal && !frames && !passes && !seconds) limits.passes = 1;

    std::unique_ptr<compare::FrameSource> reference;
    if (!compare_with.empty()) reference = compare::open_reference(compare_with, simulator.board(), limits);

    bool killed = false;  // by the debugger: no run after the session
    // False when the server cannot listen.
    auto serve_gdb = [&] {
      gdb::Server server(std::cerr);  // tells its own problems there
      if (!server.listen(*gdb_port)) return false;
      std::cerr << "boardsim: waiting for gdb on 127.0.0.1:" << server.port() << std::endl;
      sim::DebugAdapter target(
          simulator, limits, [&] { return boardsim::end_reason(simulator, sim::Stop::kBound, limits, false); },
          static_cast<std::size_t>(gdb_history_mb) << 20);
      const gdb::Server::Outcome outcome = server.serve(target);
      killed = outcome == gdb::Server::Outcome::kKilled;
      return outcome != gdb::Server::Outcome::kFailed;
    };
    if (gdb_port && !gdb_at_difference && !serve_gdb()) return kExitUsage;
    boardsim::LiveOptions live{terminal, terminal && !fast, speed, [] { return boardsim::terminal_columns(STDOUT_FILENO); }};
    live.progress = !terminal && isatty(STDERR_FILENO);
    boardsim::LinkWatch watch(simulator);
    // A bound that only frames or passes reach; a time limit ends the run either way.
    const bool can_hang = (limits.frames || limits.passes) && !limits.seconds;
    std::optional<compare::Comparison> comparison;
    std::optional<compare::Difference> difference;
    boardsim::RunOutcome outcome{sim::Stop::kInterrupted};
    if (!killed && reference) {
      comparison.emplace(*reference, compare_options);
      // Cut at an arbitrary frame or moment, the reference may go on; at the end of a pass or of
      // the program it must end too.
      boardsim::ComparedOutcome run = boardsim::run_compare_loop(
          simulator, limits, *comparison, !frames && !seconds, watch, can_hang, std::cerr);
      outcome = run.run;
      difference = std::move(run.difference);
      if (gdb_at_difference && difference) {
        compare::print_difference(std::cout, *difference, simulator.board(), compare_with, simulator.mclk_hz());
        std::cout << std::flush;
        if (!serve_gdb()) return kExitUsage;
      } else if (gdb_at_difference) {
        std::cerr << "boardsim: no frame differs from " << compare_with << "; gdb is not started\n";
      }
    } else if (!killed) {
      outcome = boardsim::run_loop(simulator, limits, live, watch, can_hang, std::cout, std::cerr);
    }
    const sim::Stop stop = outcome.stop;
    if (vcd) {
      const std::uint64_t end_ns = vcd->finish();
      vcd::write_save_file(gtkw_file, {vcd_out, "board", viewer_order(simulator.board()), end_ns, second_latch_ns});
    }
    frames_file.flush();
    const std::string ended = difference ? "the run differs from the --compare reference"
                                         : boardsim::end_reason(simulator, stop, limits, outcome.link_quiet);
    boardsim::print_summary(std::cout, simulator, ended);
    if (comparison) {
      compare::print_compared(std::cout, comparison->equal_frames(), compare_options, compare_with);
      if (difference && !gdb_at_difference)
        compare::print_difference(std::cout, *difference, simulator.board(), compare_with, simulator.mclk_hz());
    }
    if (timeline_samples) {
      const timeline::Result picture =
          timeline::write_timeline(timeline_samples->samples(), simulator.seconds(), timeline_out);
      if (!picture.ok()) return input_error(picture.error);
    }
    if (html_show) {
      const std::string title = std::filesystem::path(image_path).filename().string();
      if (std::string e = html_show->write_page(simulator, title, html_out); !e.empty())
        return input_error(e);
    }
    if (profiler) {
      const std::vector<profile::SourcePrefix> prefixes = profile::parse_source_prefixes(source_prefixes);
      if (!coverage_out.empty())
        if (std::string e = profiler->write_coverage(coverage_out, prefixes); !e.empty()) return input_error(e);
      if (!profile_out.empty())
        if (std::string e = profiler->write_profile(profile_out, prefixes, image_path); !e.empty()) return input_error(e);
    }
    if (outcome.link_quiet) return kExitFault;  // the watch has said why
    if (stop == sim::Stop::kFault) {
      std::cerr << "boardsim: " << image_path << ": firmware fault: " << boardsim::fault_line(*simulator.fault()) << "\n";
      return kExitFault;
    }
    if (difference) return kExitDiffers;
  } catch (const compare::InputError& e) {
    std::cerr << "boardsim: " << e.message << "\n";
    return kExitUsage;
  } catch (const compare::ReferenceStalled& e) {
    std::cerr << "boardsim: " << e.message << "\n";
    return kExitFault;
  } catch (const std::exception& e) {
    return input_error(image_path + ": " + e.what());
  }
  return 0;
}
