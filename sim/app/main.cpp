// boardsim [options] IMAGE.elf: runs a firmware image on the emulated board.
// Exit status: 0 clean run, 2 usage or input error, 3 firmware fault or a run that cannot end,
// 4 the run differs from the --compare reference, 128 + N stopped by signal N before its end.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "cli_errors.h"
#include "diff_command.h"
#include "compare/compare_run.h"
#include "compare/difference_report.h"
#include "end_reason.h"
#include "fault_run.h"
#include "gdb/debug_adapter.h"
#include "gdb/server.h"
#include "inject/fault.h"
#include "live_loop.h"
#include "output_file.h"
#include "output_table.h"
#include "run_outputs.h"
#include "sim/board/board_profile.h"
#include "sim/image/elf_image.h"
#include "sim/image/name_text.h"
#include "sim/simulator.h"
#include "stop_signals.h"
#include "summary.h"
#include "test_command.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFault = 3;
constexpr int kExitDiffers = 4;
constexpr int kExitSignalled = 128;  // + the signal's number

int input_error(const std::string& message) {
  std::cerr << "boardsim: " << message << "\n";
  return kExitUsage;
}

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  the run ended as asked: its limit, the image idles, or q or Ctrl-C in the live view\n"
    "  2  a usage or input error, a --board that does not fit the image, or an output that\n"
    "     could not be written (one line on stderr)\n"
    "  3  a firmware fault, or a --frames/--passes run that cannot end: no frame latches\n"
    "  4  the run differs from the --compare reference\n"
    "  128+N  stopped by signal N before its end: SIGHUP 129, SIGINT 130 (but for the live\n"
    "     view), SIGTERM 143; the outputs hold the run until then, and a --compare run has\n"
    "     compared only that far\n";

struct Options {
  std::string image_path;
  std::string board_name;
  std::optional<std::uint64_t> frames, passes;
  std::optional<double> seconds;
  // A name for each row of the output table; empty: not asked for.
  std::vector<std::string> outputs = std::vector<std::string>(boardsim::output_rows().size());
  double speed = 1.0;
  bool fast = false, batch = false;
  std::optional<std::uint16_t> gdb_port;
  bool gdb_at_difference = false;
  std::uint64_t gdb_history_mb = sim::History::kDefaultBytes >> 20;
  std::string compare_with;
  compare::CompareOptions compare_options;
  std::vector<std::string> source_prefixes;
  std::vector<std::string> injects;
};

// Step 1: the command line. Returns the exit status when there is nothing to run.
std::optional<int> parse(int argc, char** argv, Options& o) {
  CLI::App app{
      "Runs a firmware image on the emulated LED board.\n"
      "On a terminal: a live view of the strip, paced to real time, until q or Ctrl-C.\n"
      "Otherwise (with --batch, or an option that writes a file): no animation;\n"
      "without a limit, one show pass\n"
      "(an image without a show loop runs until it idles). A summary ends every run.\n"
      "boardsim diff REF NEW compares two whole runs effect by effect (boardsim diff --help).\n"
      "boardsim test SCENARIO... runs scenario files (boardsim test --help).",
      "boardsim"};
  app.footer(kExitCodes);
  app.set_version_flag("--version", "boardsim " BOARDSIM_VERSION);
  app.add_option("IMAGE", o.image_path, "firmware image (ELF)")
      ->required()
      ->option_text("REQUIRED")
      ->check(boardsim::kFileName);
  app.add_option("--board", o.board_name,
                 "board profile: " + sim::board_names() + " (default: from the image's symbols)")
      ->check(boardsim::kBoardName)
      ->option_text("BOARD");
  app.add_option("--frames", o.frames, "stop after N latched frames")
      ->check(boardsim::kPositiveCount)
      ->option_text("N");
  app.add_option("--passes", o.passes, "stop after N passes of the show loop")
      ->check(boardsim::kPositiveCount)
      ->option_text("N");
  app.add_option("--seconds", o.seconds, "stop after S seconds of simulated time")
      ->check(boardsim::kPositiveNumber)
      ->option_text("S");
  for (std::size_t i = 0; i < boardsim::output_rows().size(); ++i) {
    const boardsim::OutputRow& row = boardsim::output_rows()[i];
    CLI::Option* option = app.add_option(row.option, o.outputs[i], row.help)->option_text("FILE");
    if (row.name_check) option->check(row.name_check);
  }
  app.add_option("--speed", o.speed, "live pacing: X times real time")
      ->check(boardsim::kPositiveNumber)
      ->option_text("X");
  app.add_flag("--fast", o.fast,
               "live view without pacing: as fast as possible (not with --speed)");
  app.add_flag("--batch", o.batch, "no live view even on a terminal");
  auto* gdb_option =
      app.add_option(
             "--gdb", o.gdb_port,
             "before running, wait for gdb on 127.0.0.1:PORT (0: any free port) and let it drive; "
             "the run goes on when it detaches. A stop signal to boardsim (Ctrl-C where it runs) "
             "ends the session and the run; start it in another terminal or in the background "
             "(&), so that Ctrl-C in gdb only interrupts the target")
          ->check(boardsim::kPortNumber)
          ->option_text("PORT");
  auto* compare_option =
      app.add_option(
             "--compare", o.compare_with,
             "compare every latched frame with REF, a --frames-out log (plain or gzip) or another "
             "image run alongside; the first difference ends the run (exit status 4)")
          ->option_text("REF")
          ->check(boardsim::kFileName);
  auto* timing = app.add_flag("--compare-timing", o.compare_options.timing,
                              "with --compare: also the cycle of each latch")
                     ->needs(compare_option);
  app.add_option("--timing-tolerance", o.compare_options.tolerance,
                 "with --compare-timing: cycles a latch may move (default 0)")
      ->option_text("CYCLES")
      ->check(boardsim::kCycleCount)
      ->needs(timing);
  app.add_flag(
         "--gdb-at-difference", o.gdb_at_difference,
         "with --compare and --gdb: run at full speed to the first frame that differs, print "
         "the difference, then wait for gdb stopped at that latch, with the history before it")
      ->needs(compare_option)
      ->needs(gdb_option);
  app.add_option("--gdb-history", o.gdb_history_mb,
                 "with --gdb: megabytes of snapshots kept for reverse execution (default 64)")
      ->check(boardsim::kMegabytes)
      ->option_text("MB")
      ->needs(gdb_option);
  app.add_option("--source-prefix", o.source_prefixes,
                 "in --coverage and --profile, source paths under OLD as under NEW")
      ->option_text("OLD=NEW")
      ->check([](const std::string& p) {
        return profile::parse_source_prefix(p) ? "" : p + ": is not OLD=NEW";
      });
  app.add_option("--inject", o.injects,
                 "inject a fault (repeatable): stuck, extra-edge, missing-edge, flip-data, "
                 "chain-break, brown-out or flip-memory, e.g. extra-edge:frame=10,bit=5; the run "
                 "is judged against its fault-free run (see the README)")
      ->option_text("FAULT")
      ->allow_extra_args(false)
      ->excludes(compare_option)
      ->excludes(gdb_option);
  if (const auto typo =
          boardsim::unknown_option(app, std::vector<std::string>(argv + 1, argv + argc)))
    return input_error(*typo);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {  // --help, --version
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return input_error(boardsim::usage_error(e));
  }
  // A name given as "" would otherwise read as not given.
  std::vector<std::string> named;
  for (const boardsim::OutputRow& row : boardsim::output_rows()) named.emplace_back(row.option);
  named.emplace_back("--compare");
  for (const std::string& name : named) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 0 && option->as<std::string>().empty())
      return input_error(name + ": needs a file name");
  }
  if (o.image_path.empty()) return input_error("IMAGE: needs a file name");
  if (o.fast && app.get_option("--speed")->count() > 0)
    return input_error("--speed: not with --fast, which plays without pacing");
  return std::nullopt;
}

// The image and the board it runs on.
struct Image {
  std::unique_ptr<sim::ElfImage> elf;
  sim::BoardKind board;
};

std::optional<Image> load_image(const Options& o, int& status) {
  std::unique_ptr<sim::ElfImage> image;
  try {
    image = std::make_unique<sim::ElfImage>(sim::ElfImage::load(o.image_path));
  } catch (const sim::ImageError& e) {
    status = input_error(o.image_path + ": " + e.what());
    return std::nullopt;
  }
  const std::optional<sim::BoardKind> told = sim::board_from_symbols(*image);
  std::optional<sim::BoardKind> board =
      o.board_name.empty() ? told : sim::board_from_name(o.board_name);
  if (told && board && *told != *board) {
    status = input_error(o.image_path + ": the image is for the " +
                         std::string(sim::profile(*told).name) + " board, not the " + o.board_name +
                         " board that --board names");
    return std::nullopt;
  }
  if (!board) {
    status = input_error(o.image_path + ": no link routine (" + sim::link_routines() +
                         ") to tell the board; use --board");
    return std::nullopt;
  }
  return Image{std::move(image), *board};
}

// Step 3: on the simulator, every recorder the options ask for, its limits and its reference.
struct Run {
  Run(const Options& o, sim::Simulator& engine, boardsim::RunOutputs& outputs)
      : simulator(engine), context(engine, o.image_path, o.source_prefixes, !o.injects.empty()) {
    const std::span<const boardsim::OutputRow> rows = boardsim::output_rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (boardsim::OutputFile* f = outputs.file(i))
        recorders.push_back(rows[i].subscribe(context, *f, outputs.companion(i)));
    context.start_edges();
    // A run that writes a file is batch: the file is what was asked for, not a show first.
    // So is a run with faults: its verdict is.
    const bool writes_file = !recorders.empty() || !o.injects.empty();
    terminal = isatty(STDOUT_FILENO) && !o.batch && o.compare_with.empty() && !writes_file;
    limits.frames = o.frames;
    limits.passes = o.passes;
    limits.seconds = o.seconds;
    if (!terminal && !o.frames && !o.passes && !o.seconds) limits.passes = 1;
    if (!o.compare_with.empty())
      reference = compare::open_reference(o.compare_with, simulator.board(), limits,
                                          boardsim::stop_signal_fd());
    if (!o.injects.empty()) {
      faults = std::make_unique<boardsim::FaultRun>(simulator, o.injects, o.image_path, limits,
                                                    [] { return boardsim::stop_signal() != 0; });
      context.set_faults(faults.get());
      for (const auto& recorder : recorders) recorder->attach_faults(*faults);
    }
  }

  // The first recorder's problem that ends the run, empty when none has one.
  std::string problem() const {
    for (const auto& recorder : recorders)
      if (std::string e = recorder->problem(); !e.empty()) return e;
    return {};
  }

  sim::Simulator& simulator;
  boardsim::RunContext context;
  std::vector<std::unique_ptr<boardsim::OutputRecorder>> recorders;  // in the table's order
  bool terminal = false;
  sim::Limits limits;
  std::unique_ptr<compare::FrameSource> reference;
  std::unique_ptr<boardsim::FaultRun> faults;  // with --inject
};

// What the run showed.
struct Ran {
  boardsim::RunOutcome outcome{sim::Stop::kInterrupted};
  std::optional<compare::Comparison> comparison;
  std::optional<compare::Difference> difference;
  bool live_view = false;  // the run played in the live view
};

// Where the run's own text goes: standard error when an output takes standard output.
struct TextOut {
  int fd;
  const char* name;
};
TextOut text_out(const boardsim::RunOutputs& outputs) {
  return outputs.uses_stdout() ? TextOut{STDERR_FILENO, "standard error"}
                               : TextOut{STDOUT_FILENO, "standard output"};
}

// Step 4: the debugger's session if asked for, then the run to its end, a stop signal or a failed
// output; with --gdb-at-difference the session comes after the run, at the difference. A stop
// signal ends the session at once, and the run with it. Returns the exit status when the debugger
// could not serve or the difference could not be told.
std::optional<int> run(const Options& o, Run& r, boardsim::RunOutputs& outputs, Ran& ran) {
  bool killed = false;  // by the debugger: no run after the session
  // False when the server cannot listen.
  const auto serve_gdb = [&] {
    gdb::Server server(std::cerr, boardsim::stop_signal_fd());  // tells its own problems there
    if (!server.listen(*o.gdb_port)) return false;
    std::cerr << "boardsim: waiting for gdb on 127.0.0.1:" << server.port() << std::endl;
    sim::DebugAdapter target(
        r.simulator, r.limits,
        [&r] { return boardsim::end_reason(r.simulator, sim::Stop::kBound, r.limits, false); },
        static_cast<std::size_t>(o.gdb_history_mb) << 20, &std::cerr);
    // A replay of over a second: one line on a terminal, redrawn, then taken away; else a line each.
    target.set_progress([tty = isatty(STDERR_FILENO) != 0](const std::string& text) {
      if (tty)
        std::cerr << "\r\033[K" << text << std::flush;
      else if (!text.empty())
        std::cerr << text << std::endl;
    });
    const gdb::Server::Outcome outcome = server.serve(target);
    killed = outcome == gdb::Server::Outcome::kKilled;
    return outcome != gdb::Server::Outcome::kFailed;
  };
  if (o.gdb_port && !o.gdb_at_difference && !serve_gdb()) return kExitUsage;
  if (killed) return std::nullopt;
  // A failed output, or frames that --html can no longer keep, end the run at once.
  const auto stop_requested = [&outputs, &r] {
    return boardsim::stop_signal() != 0 || !outputs.failure().empty() || !r.problem().empty();
  };
  // A fault on the link may keep frames from latching while the firmware goes on: then only a
  // frame limit can hang, and the watch speaks only for that.
  const bool quiet_is_fault = r.faults && !r.limits.frames;
  sim::LinkWatch watch(r.simulator, quiet_is_fault ? std::numeric_limits<double>::infinity()
                                                        : sim::LinkWatch::kQuietSeconds);
  // A bound that only frames or passes reach; a time limit ends the run either way.
  const bool can_hang = (r.limits.frames || r.limits.passes) && !r.limits.seconds;
  if (r.reference) {
    ran.comparison.emplace(*r.reference, o.compare_options);
    // Cut at an arbitrary frame or moment, the reference may go on; at the end of a pass or of
    // the program it must end too.
    boardsim::ComparedOutcome compared =
        boardsim::run_compare_loop(r.simulator, r.limits, *ran.comparison, !o.frames && !o.seconds,
                                   watch, can_hang, stop_requested, std::cerr);
    ran.outcome = compared.run;
    ran.difference = std::move(compared.difference);
    if (!o.gdb_at_difference) return std::nullopt;
    if (!ran.difference) {
      std::cerr << "boardsim: no frame differs from " << o.compare_with << "; gdb is not started\n";
      return std::nullopt;
    }
    // The difference first, as gdb opens on it; the summary then leaves it out.
    std::cout.flush();
    std::ostringstream told;
    compare::print_difference(told, *ran.difference, r.simulator.board(), o.compare_with,
                              r.simulator.time().mclk_hz());
    const TextOut to = text_out(outputs);
    if (std::string e = boardsim::write_text(to.fd, told.str()); !e.empty())
      return input_error(std::string(to.name) + ": " + e);
    if (!serve_gdb()) return kExitUsage;
    return std::nullopt;
  }
  // Stopped during the session: the run goes no further, and no live view starts to end at once.
  if (boardsim::stop_signal() != 0) {
    ran.outcome = {sim::Stop::kInterrupted};
    return std::nullopt;
  }
  boardsim::LiveOptions live{r.terminal, r.terminal && !o.fast, o.speed,
                             [] { return boardsim::terminal_columns(STDOUT_FILENO); }};
  ran.live_view = r.terminal;
  live.progress = !r.terminal && isatty(STDERR_FILENO);
  ran.outcome = boardsim::run_loop(r.simulator, r.limits, live, watch, can_hang, stop_requested,
                                   std::cout, std::cerr);
  return std::nullopt;
}

// Step 5: the outputs completed and put in place, the summary, and the exit status.
int report(const Options& o, Run& r, boardsim::RunOutputs& outputs, const Ran& ran) {
  sim::Simulator& s = r.simulator;
  if (std::string e = outputs.failure(); !e.empty()) return input_error(e);
  if (r.faults) r.faults->finish();
  for (const auto& recorder : r.recorders)
    if (std::string e = recorder->finish(r.context); !e.empty()) return input_error(e);
  if (std::string e = outputs.commit(); !e.empty()) return input_error(e);

  const sim::Stop stop = ran.outcome.stop;
  std::string ended = ran.difference
                          ? "the run differs from the --compare reference"
                          : boardsim::end_reason(s, stop, r.limits, ran.outcome.link_quiet);
  // The signal that stopped the run, 0 when none did (one that came after its end does not count).
  const int interrupted_by =
      stop == sim::Stop::kInterrupted && !ran.outcome.link_quiet ? boardsim::stop_signal() : 0;
  if (interrupted_by != 0)
    ended = interrupted_by == SIGINT ? "stopped by the user (SIGINT)"
                                     : "stopped by " + boardsim::signal_name(interrupted_by);
  std::ostringstream summary;
  boardsim::print_summary(summary, s, ended);
  if (r.faults) r.faults->print(summary);
  if (ran.comparison) {
    compare::print_compared(summary, ran.comparison->equal_frames(), o.compare_options,
                            o.compare_with);
    if (ran.difference && !o.gdb_at_difference)
      compare::print_difference(summary, *ran.difference, s.board(), o.compare_with, s.time().mclk_hz());
  }
  std::cout.flush();
  const TextOut to = text_out(outputs);
  if (std::string e = boardsim::write_text(to.fd, summary.str()); !e.empty()) {
    // A hang-up takes the terminal with it: the summary has nowhere to go, and the status says
    // what stopped the run.
    if (interrupted_by == SIGHUP) return kExitSignalled + SIGHUP;
    return input_error(std::string(to.name) + ": " + e);
  }

  if (ran.outcome.link_quiet) return kExitFault;  // the watch has said why
  // A fault the run never reached: its fault could not apply to this run.
  if (r.faults && interrupted_by == 0)
    if (std::string e = r.faults->session().unreached_error(); !e.empty()) return input_error(e);
  if (stop == sim::Stop::kFault) {
    std::cerr << "boardsim: " << o.image_path
              << ": firmware fault: " << boardsim::fault_line(*s.fault()) << "\n";
    return kExitFault;
  }
  if (ran.difference) return kExitDiffers;
  // Stopped before its end, the run has not shown all it was asked to (a compared run has not
  // been compared to its end): the status is the signal's, as a shell tells it. Ctrl-C is how the
  // live view ends, so that one is a clean end there.
  if (interrupted_by != 0 && !(ran.live_view && interrupted_by == SIGINT))
    return kExitSignalled + interrupted_by;
  return 0;
}

}  // namespace

// Every failure of a run is caught below; what may still escape is bad_alloc from the set-up or
// from an error message, which ends the program either way.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  // A closed pipe is an output that could not be written, told and given status 2.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file grown past the size limit (ulimit -f): the write fails with EFBIG instead.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc > 1 && std::string_view(argv[1]) == "diff") return boardsim::diff_command(argc - 1, argv + 1);
  if (argc > 1 && std::string_view(argv[1]) == "test") return boardsim::test_command(argc - 1, argv + 1);
  Options o;
  if (std::optional<int> status = parse(argc, argv, o)) return *status;
  int status = 0;
  const std::optional<Image> image = load_image(o, status);
  if (!image) return status;
  // The engine first: one that cannot start leaves no output opened.
  std::unique_ptr<sim::Simulator> simulator;
  try {
    simulator = std::make_unique<sim::Simulator>(*image->elf, image->board);
  } catch (const std::exception& e) {
    return input_error(e.what());
  }
  try {
    // Step 2: every output checked and opened before the run; none is touched until it ends.
    boardsim::RunOutputs outputs(o.outputs, {o.image_path, o.compare_with});
    const boardsim::StopSignals signals;
    Run r(o, *simulator, outputs);
    if (std::string e = r.problem(); !e.empty()) return input_error(e);
    Ran ran;
    if (std::optional<int> failed = run(o, r, outputs, ran)) return *failed;
    return report(o, r, outputs, ran);
  } catch (const boardsim::OutputError& e) {
    return input_error(e.message);
  } catch (const compare::InputError& e) {
    return input_error(e.message);
  } catch (const inject::SpecError& e) {
    return input_error(e.message);
  } catch (const compare::ReferenceStalled& e) {
    std::cerr << "boardsim: " << e.message << "\n";
    return kExitFault;
  } catch (const std::exception& e) {
    return input_error(o.image_path + ": " + e.what());
  }
}
