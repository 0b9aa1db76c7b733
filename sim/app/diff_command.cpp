/*
 * Takes the diff command from its arguments to an exit status. parse() fills a DiffOptions or ends
 * the command with a status; run() then refuses clashing files, opens the outputs, compares the
 * two sides, and only afterwards writes, closes and commits the files and prints the text report.
 * Faults injected into the NEW side report back through a FaultsTold that run() owns. Errors
 * surface either as a returned message passed to fail() or as an exception that diff_command()
 * turns into a status.
 */
#include "diff_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_errors.h"
#include "compare/compare_run.h"
#include "diff/diff_page.h"
#include "diff/diff_report.h"
#include "diff/show_diff.h"
#include "diff/sides.h"
#include "fault_run.h"
#include "html/show_page.h"
#include "inject/fault.h"
#include "output_file.h"
#include "stop_signals.h"

namespace boardsim {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitStalled = 3;
constexpr int kExitDiffers = 4;
// The signal's number is added to this: signal 2 gives 130.
constexpr int kExitSignalled = 128;

int fail(const std::string& message) {
  std::cerr << "boardsim: " << message << "\n";
  return kExitUsage;
}

// An unset optional means the option was not given, which run() needs to know to choose its
// default limit; an empty json_out or report_out means no such output.
struct DiffOptions {
  std::string reference, changed;
  std::string board_name;
  std::optional<std::uint64_t> frames, passes;
  std::optional<double> seconds;
  bool timing = false;
  std::uint64_t tolerance = 0;
  std::string json_out, report_out;
  std::vector<std::string> injects;
};

constexpr const char* kExitCodes =
    "Exit status:\n"
    "  0  the runs are equal (within the tolerance)\n"
    "  2  a usage or input error, or an output that could not be written (one line on stderr)\n"
    "  3  an image that latches no frame and cannot reach its limit\n"
    "  4  the runs differ (a side that ends early or goes on longer differs too)\n"
    "  128+N  stopped by signal N before the end: nothing is compared, no file is written\n";

// Returns the status to leave with, or nothing when the command should go on.
std::optional<int> parse(int argc, char** argv, DiffOptions& o) {
  CLI::App app{
      "Compares two whole runs, effect by effect: each a frame log written by --frames-out\n"
      "(plain or gzip) or an image, run side by side (without a limit, one show pass).\n"
      "Prints one line per effect; exit status 0 when the runs are equal, 4 when they differ.",
      "boardsim diff"};
  app.footer(kExitCodes);
  app.add_option("REF", o.reference, "the reference: a frame log or an image")
      ->required()
      ->option_text("REQUIRED")
      ->check(kFileName);
  app.add_option("NEW", o.changed, "the run compared with it: a frame log or an image")
      ->required()
      ->option_text("REQUIRED")
      ->check(kFileName);
  app.add_option("--board", o.board_name,
                 "board profile: " + sim::board_names() +
                     " (default: from an image's symbols, or the logs' channel count)")
      ->check(kBoardName)
      ->option_text("BOARD");
  app.add_option("--frames", o.frames, "compare the first N frames of each side")
      ->check(kPositiveCount)
      ->option_text("N");
  app.add_option("--passes", o.passes, "run an image for N passes of its show loop")
      ->check(kPositiveCount)
      ->option_text("N");
  app.add_option("--seconds", o.seconds, "compare the frames latched in the first S seconds")
      ->check(kPositiveNumber)
      ->option_text("S");
  auto* timing = app.add_flag("--compare-timing", o.timing,
                              "also the latch cycles, each from the latch before its effect");
  // needs(timing) makes a tolerance without --compare-timing a usage error rather than a setting
  // with no effect.
  app.add_option("--timing-tolerance", o.tolerance,
                 "with --compare-timing: cycles a latch may move (default 0)")
      ->option_text("CYCLES")
      ->check(kCycleCount)
      ->needs(timing);
  // A vector option would otherwise take the plain arguments after it too, so --inject FAULT REF
  // NEW would lose its REF and NEW; here each use takes one value.
  app.add_option("--inject", o.injects,
                 "inject a fault into the NEW side's run (repeatable; NEW must be an image), as "
                 "--inject on a run does; the faults and the verdict against NEW's fault-free run "
                 "come before the diff")
      ->option_text("FAULT")
      ->allow_extra_args(false);
  app.add_option("--json", o.json_out, "write the result as JSON to FILE (-: standard output)")
      ->option_text("FILE");
  app.add_option("--report", o.report_out, "write a web page of the diff into FILE (.html)")
      ->option_text("FILE");
  // argv[0] is passed over as the command's name, as app.parse() does too, so argc must be at
  // least 1.
  if (const auto typo = unknown_option(app, std::vector<std::string>(argv + 1, argv + argc)))
    return fail(*typo);
  try {
    // --help arrives as a CLI::Success, which is itself a CLI::ParseError, so its handler has to
    // come first; app.exit() prints the help and gives 0.
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(usage_error(e));
  }
  // run() reads an empty name as an output not asked for, so an empty --json would be dropped
  // without a word if it were let through.
  for (const char* name : {"--json", "--report"}) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 0 && option->as<std::string>().empty())
      return fail(std::string(name) + ": needs a file name");
  }
  if (!o.report_out.empty())
    if (std::string e = html::destination_error(o.report_out); !e.empty()) return fail(e);
  return std::nullopt;
}

// An output that is one of the inputs, or the other output, would be overwritten: refused.
std::string same_file_error(const DiffOptions& o) {
  struct Named {
    std::string path, what;
  };
  std::vector<std::pair<std::optional<FileIdentity>, std::string>> seen;
  for (const Named& in : {Named{o.reference, "REF"}, Named{o.changed, "NEW"}})
    if (in.path != "-" && !is_stream(in.path)) seen.emplace_back(identify(in.path), in.what);
  for (const Named& out : {Named{o.json_out, "--json"}, Named{o.report_out, "--report"}}) {
    if (out.path.empty() || (out.path != "-" && is_stream(out.path))) continue;
    const std::optional<FileIdentity> id = identify(out.path);
    // Where either identity is missing, the pair cannot match. Since --json joins seen after its
    // own check, --report is checked against it too.
    for (const auto& [other, what] : seen)
      if (id && other && *id == *other)
        return out.what + " " + out.path + ": is also " + what + "; it would be overwritten";
    seen.emplace_back(id, out.what);
  }
  return {};
}

int run(const DiffOptions& o) {
  if (std::string e = same_file_error(o); !e.empty()) return fail(e);
  sim::Limits limits;
  limits.frames = o.frames;
  limits.passes = o.passes;
  limits.seconds = o.seconds;
  // With no limit given, an image runs for one pass. passes is not handed to diff::Options, which
  // takes only the frame and second limits.
  if (!o.frames && !o.passes && !o.seconds) limits.passes = 1;
  diff::Options options{{o.timing, o.tolerance}, o.frames, o.seconds};

  const StopSignals signals;
  // Every output opened before the run, none touched until it ends.
  std::unique_ptr<OutputFile> json, page;
  if (!o.json_out.empty()) json = std::make_unique<OutputFile>("--json", o.json_out);
  if (!o.report_out.empty()) page = std::make_unique<OutputFile>("--report", o.report_out);
  const std::optional<sim::BoardKind> board =
      o.board_name.empty() ? std::nullopt : sim::board_from_name(o.board_name);
  // With --inject, the NEW side's image runs with the faults (their specs checked before any run).
  const auto stop_requested = [] { return stop_signal() != 0; };
  // Declared before sides and so destroyed after it: the fault attachment is given told, and the
  // lambdas below hold references to told and limits.
  FaultsTold told;
  diff::RunImage run_changed;
  if (!o.injects.empty())
    run_changed = [&](const std::string& path, const sim::BoardProfile& on) {
      return compare::open_image_run(path, on, limits, [&](sim::Simulator& simulator) {
        return std::make_unique<FaultAttachment>(simulator, o.injects, path, limits, stop_requested, told);
      });
    };
  diff::Sides sides = diff::open_sides(o.reference, o.changed, board, limits, stop_signal_fd(), run_changed);
  const sim::BoardProfile& profile = sim::profile(sides.board);
  diff::ShowDiff show_diff(profile, options);
  const diff::Result result = show_diff.run(*sides.reference, *sides.changed, stop_requested);
  // The runs are over: their threads need not wait for the outputs.
  sides.reference.reset();
  // told is read only below, once the run that was given it has been released.
  sides.changed.reset();
  // NEW's run has ended with its faults: where they took effect, and their verdict.
  std::ostringstream text;
  if (!result.stopped) text << told.summary;

  const diff::Names names{o.reference, o.changed};
  const bool json_on_stdout = o.json_out == "-";
  // Gathered in text and printed after the files are in place, so a failed output leaves an error
  // line and no report.
  diff::print_report(text, result, profile, names, options);
  if (result.stopped) {
    // Nothing was compared to the end: no output is put in place.
    boardsim::write_text(STDERR_FILENO, text.str());
    return kExitSignalled + stop_signal();
  }
  // Null tells both writers that no fault was asked for.
  const diff::InjectedFaults* injected = o.injects.empty() ? nullptr : &told.faults;
  if (json) diff::write_json(json->stream(), result, profile, names, options, injected);
  if (page) {
    const std::string title = "diff of " + o.reference + " and " + o.changed;
    // Leaving here skips both commits, so a page that fails holds back a JSON file too.
    if (std::string e = diff::write_page(page->stream(), show_diff, result, names, title, injected);
        !e.empty())
      return fail("--report " + o.report_out + ": " + e);
  }
  // Both files are closed before either is committed: an error on closing one then leaves neither
  // in place.
  for (OutputFile* f : {json.get(), page.get()})
    if (f)
      if (std::string e = f->close(); !e.empty()) return fail(e);
  for (OutputFile* f : {json.get(), page.get()})
    if (f) {
      if (std::string e = f->commit(); !e.empty()) return fail(e);
      if (std::string e = f->sync_folder(); !e.empty()) return fail(e);
    }
  // Keeps the text report out of the JSON when that goes to standard output.
  const int fd = json_on_stdout ? STDERR_FILENO : STDOUT_FILENO;
  if (std::string e = boardsim::write_text(fd, text.str()); !e.empty())
    return fail(std::string(json_on_stdout ? "standard error" : "standard output") + ": " + e);
  // A fault the run never reached: its fault could not apply to this run.
  if (!result.stopped && !told.unreached.empty()) return fail(told.unreached);
  // The comparison decides the status only here; a failed output or an unreached fault has already
  // returned 2.
  return result.equal() ? 0 : kExitDiffers;
}

}  // namespace

int diff_command(int argc, char** argv) {
  DiffOptions o;
  if (std::optional<int> status = parse(argc, argv, o)) return *status;
  // A stalled image gets its own status, 3; the other exceptions caught here give 2.
  // std::exception comes last to take what the named types leave, such as a failed allocation.
  try {
    return run(o);
  } catch (const OutputError& e) {
    return fail(e.message);
  } catch (const compare::InputError& e) {
    return fail(e.message);
  } catch (const inject::SpecError& e) {
    return fail(e.message);
  } catch (const compare::ReferenceStalled& e) {
    std::cerr << "boardsim: " << e.message << "\n";
    return kExitStalled;
  } catch (const std::exception& e) {
    return fail(std::string("diff: ") + e.what());
  }
}

}  // namespace boardsim
