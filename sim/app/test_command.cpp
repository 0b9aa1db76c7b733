/*
 * Runs the scenarios of the given files, side by side or one at a time under a debugger, and turns
 * their verdicts into printed lines, reports and an exit status. test_command() first settles
 * everything that can be refused: options, scenario files, names, output paths and the artifacts
 * folder. Worker threads then take jobs by index, and that index is the common key of results,
 * done, artifact_errors and artifact_folders. Verdict lines come out in job order under
 * report_lock, whatever order the jobs end in. After the threads are joined, a stop signal,
 * artifact errors and a failed debugger session are dealt with before the reports are written.
 */
#include "test_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli_errors.h"
#include "gdb/debug_adapter.h"
#include "gdb/server.h"
#include "output_file.h"
#include "scenario/executor.h"
#include "scenario/reader.h"
#include "scenario/reports.h"
#include "stop_signals.h"
#include "test_artifacts.h"

namespace boardsim {
namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The signal's number is added to this, so SIGINT (2) ends with 130.
constexpr int kExitSignalled = 128;

int input_error(const std::string& message) {
  std::cerr << "boardsim: " << message << "\n";
  return kExitUsage;
}

struct TestOptions {
  std::vector<std::string> files;
  std::string junit, tap, artifacts;
  // Zero stands for "not given" and selects the number of cores.
  unsigned jobs = 0;
  int tap_version = 14;
  std::optional<std::uint16_t> gdb_port;
  // Held in megabytes, as the option is; serve_gdb() shifts it back to bytes.
  std::uint64_t gdb_history_mb = sim::History::kDefaultBytes >> 20;
  std::vector<std::string> only;
};

// kDone lets the remaining scenarios run without a debugger, kKilled marks them as not run, and
// kFailed lets them run but makes the exit status 2.
enum class Session { kDone, kKilled, kFailed };

// The debugger on the board a scenario failed on, stopped at the failing step with the run before
// it as its history (the first trip back replays it from reset).
Session serve_gdb(const TestOptions& o, sim::Simulator& simulator,
                  const scenario::ScenarioFile& file, const scenario::Failure& failure) {
  // The server is given the stop descriptor, so a signal can end its wait for a connection.
  gdb::Server server(std::cerr, stop_signal_fd());  // tells its own problems there
  if (!server.listen(*o.gdb_port)) return Session::kFailed;
  std::cerr << "boardsim: waiting for gdb on 127.0.0.1:" << server.port() << ", stopped at "
            << file.path << ":" << failure.where.line << std::endl;
  sim::Limits limits;
  limits.seconds = file.seconds;
  char limit[64];
  std::snprintf(limit, sizeof limit, "the file's limit (%g s)", file.seconds);
  // The callback owns a copy of the text, so it does not depend on the local buffer.
  sim::DebugAdapter target(
      simulator, limits, [limit = std::string(limit)] { return limit; },
      static_cast<std::size_t>(o.gdb_history_mb) << 20);
  switch (server.serve(target)) {
    case gdb::Server::Outcome::kKilled:
      return Session::kKilled;
    case gdb::Server::Outcome::kFailed:
      return Session::kFailed;
    default:
      return Session::kDone;
  }
}

struct Job {
  // Both pointers lead into the vector of loaded files, which must not change once the jobs are
  // built.
  const scenario::LoadedFile* file;
  const scenario::Scenario* scenario;
};

std::string verdict_line(const scenario::Result& r) {
  // "ok" is padded to the width of "FAIL" so that the names line up: "ok   a.yaml: blink (3 steps
  // passed, 1.250 s simulated)". A failure or an early stop adds an indented line.
  std::string line =
      std::string(r.verdict.passed() ? "ok   " : "FAIL ") + r.file + ": " + r.scenario;
  char ran[64];
  std::snprintf(ran, sizeof ran, " (%zu step%s passed, %.3f s simulated)", r.verdict.steps_passed,
                r.verdict.steps_passed == 1 ? "" : "s", r.verdict.seconds);
  line += ran;
  if (r.verdict.failure) line += "\n  " + scenario::failure_line(r.file, *r.verdict.failure);
  if (r.verdict.stopped) line += "\n  stopped before its end";
  return line + "\n";
}

}  // namespace

int test_command(int argc, char** argv) {
  TestOptions o;
  CLI::App app{
      "Runs scenario files: each names its image and lists steps in the show's terms (run to an "
      "effect, a frame or a moment; expect LED colours, effect order and length, the link's pace, "
      "no fault...). Every time is simulated time.",
      "boardsim test"};
  app.footer(
      "Exit status:\n"
      "  0  every scenario passed\n"
      "  1  a scenario failed (each failure on one line: file, line, step, simulated time, frame,\n"
      "     effect, expected against actual)\n"
      "  2  an input error (a bad scenario file: nothing runs) or an output that could not be "
      "written\n"
      "  128+N  stopped by signal N\n");
  app.add_option("SCENARIO", o.files, "scenario files (YAML)")->required()->check(kFileName);
  app.add_option("--junit", o.junit, "write the verdicts as JUnit XML to FILE")
      ->option_text("FILE");
  app.add_option("--tap", o.tap, "write the verdicts as TAP version 14 to FILE")
      ->option_text("FILE");
  app.add_option("--tap-version", o.tap_version,
                 "with --tap: 14 (default), or 13 for harnesses that read no later version")
      ->check(CLI::IsMember({13, 14}))
      ->option_text("N");
  app.add_option("--artifacts", o.artifacts,
                 "for each failing scenario, a folder in DIR with what its run saw")
      ->option_text("DIR");
  auto* jobs_option =
      app.add_option("-j,--jobs", o.jobs, "scenarios run side by side (default: the cores)")
          ->check(kPositiveCount)
          ->option_text("N");
  app.add_option("--scenario", o.only, "run only the scenarios of this name (repeatable)")
      ->option_text("NAME");
  auto* gdb_option =
      app.add_option(
             "--gdb", o.gdb_port,
             "at the first failing step, wait for gdb on 127.0.0.1:PORT (0: any free port), "
             "the board stopped there with the run before it as its history; the scenarios "
             "run one at a time")
          ->check(kPortNumber)
          ->option_text("PORT")
          ->excludes(jobs_option);
  app.add_option("--gdb-history", o.gdb_history_mb,
                 "with --gdb: megabytes of snapshots kept for reverse execution (default 64)")
      ->check(kPositiveCount)
      ->option_text("MB")
      ->needs(gdb_option);
  // Comes before the real parsing, so a mistyped option gets this message and not whatever error
  // the parser would meet first.
  if (const auto typo = unknown_option(app, std::vector<std::string>(argv + 1, argv + argc)))
    return input_error("test: " + *typo);
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // CLI::Success derives from CLI::ParseError, so it has to be caught first; otherwise asking
    // for help would be reported as a usage error.
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return input_error("test: " + usage_error(e));
  }
  // An empty value looks the same as an option not given in the code below, so without this check
  // --junit "" would quietly write no report.
  for (const char* name : {"--junit", "--tap", "--artifacts"}) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 0 && option->as<std::string>().empty())
      return input_error(std::string(name) + ": needs a file name");
  }

  // Every file read and checked before anything runs.
  std::vector<scenario::LoadedFile> files;
  files.reserve(o.files.size());
  try {
    for (const std::string& path : o.files) files.push_back(scenario::read_scenario_file(path));
  } catch (const scenario::InputError& e) {
    return input_error(e.message);
  }
  // Ordered by file as given, then by scenario within the file; the printed verdicts and the
  // reports keep this order.
  std::vector<Job> jobs;
  for (const auto& f : files)
    for (const auto& s : f.file.scenarios)
      if (o.only.empty() || std::find(o.only.begin(), o.only.end(), s.name) != o.only.end())
        jobs.push_back({&f, &s});
  // A name that matches nothing is an error, so a misspelt one can't pass as a run with no
  // failures.
  for (const std::string& name : o.only) {
    bool found = false;
    for (const Job& j : jobs) found = found || j.scenario->name == name;
    if (!found)
      return input_error("--scenario " + name + ": no scenario of this name in the files given");
  }

  // The reports: never one of the inputs, nor each other.
  std::vector<std::optional<FileIdentity>> inputs;
  for (const auto& f : files) {
    inputs.push_back(identify(f.file.path));
    inputs.push_back(identify(f.file.image));
  }
  std::unique_ptr<OutputFile> junit, tap;
  try {
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!o.junit.empty()) outputs.emplace_back("--junit", o.junit);
    if (!o.tap.empty()) outputs.emplace_back("--tap", o.tap);
    std::vector<std::optional<FileIdentity>> seen;
    for (const auto& [option, path] : outputs) {
      // Files are compared by identity and not by spelling, so ./a.xml and a.xml are caught as one
      // once the file exists.
      const std::optional<FileIdentity> id = identify(path);
      std::string named = option;
      named += " " + path;
      for (const auto& input : inputs)
        if (id && input && *id == *input) return input_error(named + ": is an input of the run");
      for (const auto& other : seen)
        if (id && other && *id == *other) return input_error(named + ": is another output too");
      seen.push_back(id);
    }
    // Opened after both paths are checked. From here on a return before commit() leaves the
    // reports' earlier contents as they were.
    if (!o.junit.empty()) junit = std::make_unique<OutputFile>("--junit", o.junit);
    if (!o.tap.empty()) tap = std::make_unique<OutputFile>("--tap", o.tap);
  } catch (const OutputError& e) {
    return input_error(e.message);
  }
  std::optional<TestArtifacts> artifacts;
  std::vector<std::string> artifact_folders;
  if (!o.artifacts.empty()) {
    artifacts.emplace(o.artifacts);
    // Done before any scenario runs, so a folder that can't be made does not cost a whole run.
    if (std::string e = artifacts->prepare(); !e.empty()) return input_error(e);
    std::vector<std::pair<std::string, std::string>> names;
    names.reserve(jobs.size());
    for (const Job& j : jobs) names.emplace_back(j.file->file.path, j.scenario->name);
    // All names are chosen up front by one thread, so the workers need not agree on the numbered
    // suffixes.
    artifact_folders = artifacts->folders(names);
  }

  // Must live until the function returns: the handlers and the stop descriptor last as long as
  // this object.
  const StopSignals signals;
  const auto stop_requested = [] { return stop_signal() != 0; };
  std::vector<scenario::Result> results(jobs.size());
  std::vector<char> done(jobs.size(), 0);
  std::vector<std::string> artifact_errors(jobs.size());
  std::mutex report_lock;
  std::size_t printed = 0;
  std::atomic<std::size_t> next{0};
  // These three are plain bools because they are written only with --gdb, which keeps the work on
  // a single thread.
  bool debugged = false;    // one session, at the first failure
  bool killed = false;      // by the debugger: nothing more runs
  bool gdb_failed = false;  // the server could not serve (it has said why)
  // Verdicts are printed in the order given as soon as all before them are in.
  const auto print_ready = [&] {
    // The caller must hold report_lock. If jobs 1 and 2 finish first nothing is printed; when job
    // 0 comes in, all three lines follow at once.
    while (printed < jobs.size() && done[printed])
      std::cout << verdict_line(results[printed++]) << std::flush;
  };
  const auto work = [&] {
    // fetch_add() hands each index to one worker only. Every worker ends when the index passes the
    // last job.
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      // Jobs not yet started stay without a result. That is acceptable because a stop signal ends
      // the command before any report is written.
      if (stop_requested()) break;
      const Job& job = jobs[i];
      // After the debugger has killed the run, the remaining jobs still get a result, marked as
      // stopped, so that the printing and the reports have no gaps.
      if (killed) {
        scenario::Verdict not_run;
        not_run.stopped = true;
        const std::lock_guard<std::mutex> lock(report_lock);
        results[i] = {job.file->file.path, job.scenario->name, job.scenario->where, not_run};
        done[i] = 1;
        print_ready();
        continue;
      }
      scenario::Executor executor(job.file->file, *job.file->image);
      std::optional<Evidence> evidence;
      // Attached before run(), so that it hears everything from reset. It shares the executor's
      // scope because the debugger may run the simulator further, which can still call its
      // listeners.
      if (artifacts) evidence.emplace(executor.simulator());
      scenario::Result r{job.file->file.path, job.scenario->name, job.scenario->where,
                         executor.run(*job.scenario, stop_requested)};
      // Written before any debugger session, which could move the simulator away from the failure.
      // No lock is needed: each worker writes its own element, and they are read after the join.
      if (artifacts && r.verdict.failure)
        artifact_errors[i] = artifacts->write(r, executor, *evidence, artifact_folders[i]);
      // Decided before r is moved from below, as its failure can't be relied on afterwards.
      const bool debug_here = o.gdb_port && !debugged && r.verdict.failure;
      {
        const std::lock_guard<std::mutex> lock(report_lock);
        results[i] = std::move(r);
        done[i] = 1;
        print_ready();
      }
      if (debug_here) {
        debugged = true;
        // Runs outside the lock and reads the failure from results, where the verdict now lives.
        // The verdict line has already been printed, so the user sees it before the wait for gdb.
        const Session session =
            serve_gdb(o, executor.simulator(), job.file->file, *results[i].verdict.failure);
        killed = session == Session::kKilled;
        gdb_failed = session == Session::kFailed;
      }
    }
  };
  // hardware_concurrency() may return 0 when it can't tell, hence the minimum of one.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      o.gdb_port ? 1 : std::min<std::size_t>(o.jobs ? o.jobs : cores, jobs.size());
  std::vector<std::thread> threads;
  // Starts at 1 because this thread is a worker too: 3 jobs on 8 cores make 3 workers, 2 of them
  // new threads. With no jobs none is started and work() returns at once.
  for (std::size_t w = 1; w < workers; ++w) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  if (const int signal = stop_signal(); signal != 0) {
    std::cout.flush();
    std::cerr << "boardsim: test: stopped by " << signal_name(signal) << "; no report written\n";
    return kExitSignalled + signal;
  }
  // An artifact that could not be written outranks the verdicts: the first such error in job order
  // ends the command with 2, before the reports.
  for (const std::string& e : artifact_errors)
    if (!e.empty()) return input_error(e);
  if (gdb_failed) return kExitUsage;
  std::size_t failed = 0;
  for (const auto& r : results) failed += r.verdict.passed() ? 0 : 1;
  std::cout << "boardsim test: " << results.size() << " scenario"
            << (results.size() == 1 ? "" : "s") << " in " << files.size() << " file"
            << (files.size() == 1 ? "" : "s") << ": " << results.size() - failed << " passed, "
            << failed << " failed\n";
  // GitHub Actions sets this variable to "true" for its jobs and reads annotations from standard
  // output.
  if (const char* gh = std::getenv("GITHUB_ACTIONS"); gh && std::string(gh) == "true")
    scenario::write_github_annotations(std::cout, results);
  if (junit) scenario::write_junit(junit->stream(), results);
  if (tap) scenario::write_tap(tap->stream(), results, o.tap_version);
  // Both reports are closed before either is renamed, so a write error in one leaves the old
  // versions of both in place.
  for (OutputFile* f : {junit.get(), tap.get()}) {
    if (!f) continue;
    if (std::string e = f->close(); !e.empty()) return input_error(e);
  }
  for (OutputFile* f : {junit.get(), tap.get()}) {
    if (!f) continue;
    if (std::string e = f->commit(); !e.empty()) return input_error(e);
    if (std::string e = f->sync_folder(); !e.empty()) return input_error(e);
  }
  // Output errors may show only at the flush, for instance on a full disk. Testing the stream
  // afterwards turns lost verdict lines into status 2.
  std::cout.flush();
  if (!std::cout) return input_error("standard output: cannot be written");
  return failed > 0 ? kExitFailed : 0;
}

}  // namespace boardsim
