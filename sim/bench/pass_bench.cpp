// One trio-effects show pass, measured side by side in one run: the full board model, the engine
// floor (the same image on the same core with nothing of the model: bare_engine.h), the full model
// writing a value change dump, and the full model compared frame by frame with a second run of the
// same image (--compare OTHER.elf), and the full model tallied for --coverage and for --profile
// (the file written to /dev/null). Each is run `rounds` times (default 7), interleaved, and the
// median host time per pass is reported. Then boardsim itself, --html over 1 and 30 passes: the
// peak resident memory of each process; boardsim diff of two logs and of two images against one
// run. With --counted, also the host instructions of the full model, the floor, --coverage and
// --profile, counted by
// callgrind (the same on a busy machine as on a quiet one). Not a test; build without sanitizers
// (the release preset) to measure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bare_engine.h"
#include "compare/compare_run.h"
#include "profile/run_profiler.h"
#include "scenario/executor.h"
#include "sim/simulator.h"
#include "vcd/pin_dump.h"

namespace {

const std::string kImage = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";

// The goals: real-time factor of the full model; its time and its host instructions against the
// engine floor's; the time with --vcd and with --compare OTHER.elf against the time without; the
// peak memory of --html over 30 passes against one pass.
constexpr double kRealTimeGoal = 30;
constexpr double kFloorRatioGoal = 1.3;
constexpr double kVcdRatioGoal = 1.15;
constexpr double kCompareRatioGoal = 1.2;
constexpr double kScenarioRatioGoal = 1.1;
constexpr double kProfileRatioGoal = 1.3;  // --coverage, --profile against a plain run
constexpr double kHtmlMemoryRatioGoal = 1.5;
constexpr int kHtmlLongPasses = 30;
// boardsim diff: two one-pass logs well under a second; two images about one run's time.
constexpr double kDiffLogsGoal_s = 0.5;
constexpr double kDiffImagesRatioGoal = 1.2;
constexpr int kExitDiffers = 4;

struct Pass {
  double simulated_s = 0;
  std::uint64_t frames = 0;
  std::uint64_t instructions = 0;
};

Pass full_model(const sim::ElfImage& image, bool vcd) {
  sim::Simulator s(image, sim::BoardKind::kTrio);
  std::ofstream sink;
  std::unique_ptr<vcd::PinDump> dump;
  if (vcd) {
    sink.open("/dev/null", std::ios::binary);
    dump = std::make_unique<vcd::PinDump>(s, sink);
  }
  sim::Limits one;
  one.passes = 1;
  if (s.run(one, {}, ~std::uint64_t{0} >> 1) != sim::Stop::kBound || s.show().passes_completed() != 1) {
    std::fprintf(stderr, "sim_bench: the pass did not complete\n");
    std::exit(1);
  }
  if (dump) dump->finish();
  return {s.seconds(), s.frames().total(), s.instructions()};
}

// The pass tallied as --coverage (an lcov tracefile) or --profile (a callgrind profile) tallies it,
// the file written to /dev/null.
enum class Tally { kCoverage, kProfile };
void profiled_pass(const sim::ElfImage& image, Tally tally) {
  sim::Simulator s(image, sim::BoardKind::kTrio);
  profile::RunProfiler profiler(kImage, s);
  sim::Limits one;
  one.passes = 1;
  if (s.run(one, {}, ~std::uint64_t{0} >> 1) != sim::Stop::kBound ||
      s.show().passes_completed() != 1) {
    std::fprintf(stderr, "sim_bench: the profiled pass did not complete\n");
    std::exit(1);
  }
  std::ofstream sink("/dev/null", std::ios::binary);
  if (tally == Tally::kCoverage)
    profiler.write_coverage(sink, {});
  else
    profiler.write_profile(sink, profile::ProfileFormat::kCallgrind, {}, kImage);
}

// The pass as a boardsim test scenario: its effects in their order, up to the next pass's first,
// the step that stops at every latch and at every call from main.
void scenario_pass(const sim::ElfImage& image) {
  scenario::ScenarioFile file;
  file.image = kImage;
  scenario::Scenario pass;
  scenario::ExpectOrder order;
  for (const char* effect :
       {"SendDCData", "breath_fresh_Red", "breath_fresh_Green", "breath_fresh_Blue",
        "breath_fresh_Yellow", "breath_fresh_Pink", "breath_fresh_Teal", "breath_fresh_White",
        "breath_fresh_BreathingWithCorlorChanging", "ChasingEffect_Red", "ChasingEffect_Green",
        "ChasingEffect_Blue", "ChasingEffect_Custom", "ChasingEffect_Wait", "breath_fresh_Red"})
    order.effects.emplace_back(effect);
  pass.steps.push_back({{}, "expect_order", order});
  scenario::Executor executor(file, image);
  if (!executor.run(pass).passed()) {
    std::fprintf(stderr, "sim_bench: the scenario pass did not pass\n");
    std::exit(1);
  }
}

// The pass compared frame by frame with the same image run alongside, as boardsim --compare does.
void compared_pass(const sim::ElfImage& image) {
  sim::Simulator s(image, sim::BoardKind::kTrio);
  sim::Limits one;
  one.passes = 1;
  const auto reference = compare::open_reference(kImage, s.board(), one);
  compare::Comparison comparison(*reference, {});
  const compare::ComparedRun run = compare::run_compared(s, one, comparison, true);
  if (run.stop != sim::Stop::kBound || run.difference || s.show().passes_completed() != 1) {
    std::fprintf(stderr, "sim_bench: the compared pass did not complete equal\n");
    std::exit(1);
  }
}

// Runs `argv` with its output to `log` (or thrown away); its peak resident memory in KiB (from the
// kernel's accounting of the finished child), or nothing when it could not run or ended with
// another status than `status`.
std::optional<long> run_child(const std::vector<std::string>& argv,
                              const std::string& log = "/dev/null", int status_wanted = 0) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != status_wanted)
    return std::nullopt;
  return usage.ru_maxrss;
}

// The peak resident memory of `argv` alone, in KiB. A child's peak as the kernel reports it is at
// least its parent's at the moment it was started (exec carries the old image's peak over), so
// the bench, large after its own runs, starts a fresh small copy of itself (`--peak-of FILE
// PROGRAM ARGS...`), which starts the program and writes the program's peak to FILE.
std::optional<long> peak_of(const std::string& self, const std::vector<std::string>& argv) {
  const std::string report =
      std::filesystem::temp_directory_path() / ("sim_bench_peak_" + std::to_string(getpid()));
  std::vector<std::string> wrapped = {self, "--peak-of", report};
  wrapped.insert(wrapped.end(), argv.begin(), argv.end());
  std::optional<long> peak;
  if (run_child(wrapped)) {
    std::ifstream in(report);
    long kib = 0;
    if (in >> kib) peak = kib;
  }
  std::filesystem::remove(report);
  return peak;
}

// `sim_bench --peak-of FILE PROGRAM ARGS...`: runs the program, writes its peak to FILE, and exits
// 0 only when the program did.
int report_peak(const std::vector<std::string>& args) {
  const std::optional<long> peak = run_child(std::vector<std::string>(args.begin() + 1, args.end()));
  if (!peak) return 1;
  std::ofstream out(args[0]);
  out << *peak << "\n";
  out.close();
  return out ? 0 : 1;
}

// Host instructions of `sim_bench 1 KIND` under callgrind, or nothing when it could not be counted.
std::optional<double> counted_instructions(const std::string& self, const char* kind) {
  const std::string log =
      std::filesystem::temp_directory_path() / ("sim_bench_callgrind_" + std::to_string(getpid()));
  const bool ran =
      run_child({"valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", self, "1", kind},
                log)
          .has_value();
  std::ifstream in(log);
  std::string line;
  std::optional<double> collected;
  while (std::getline(in, line))
    if (const auto at = line.find("Collected : "); at != std::string::npos)
      collected = std::stod(line.substr(at + 12));
  std::filesystem::remove(log);
  return ran ? collected : std::nullopt;
}

// Returns the port stores of the pass.
std::uint64_t floor_pass(const sim::ElfImage& image) {
  bench::BareEngine engine(image);
  if (!engine.run_passes(1)) {
    std::fprintf(stderr, "sim_bench: the pass did not complete on the bare engine\n");
    std::exit(1);
  }
  return engine.port_stores();
}

// "met" or by how much the value misses its goal.
void report_goal(const char* what, double value, double goal, bool at_least, const char* unit) {
  const bool met = at_least ? value >= goal : value <= goal;
  std::printf("  goal: %s %s %.2f%s: ", what, at_least ? ">=" : "<=", goal, unit);
  if (met) std::printf("met (%.2f%s)\n", value, unit);
  else std::printf("missed by %.0f %% (%.2f%s)\n", 100.0 * (at_least ? goal / value - 1 : value / goal - 1), value, unit);
}

double seconds_of(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// boardsim diff as users run it, the median of `rounds` processes each: the two logs of one pass of
// trio-effects and its test-only variant, the two images, and one run of the image alone.
void diff_figures(int rounds) {
  const std::string variant = std::string(FIRMWARE_OUTPUT_DIR) + "/test-only/trio-effects-variant.elf";
  const std::string dir = std::filesystem::temp_directory_path() / ("sim_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string log = dir + "/pass.jsonl", variant_log = dir + "/variant.jsonl";
  bool ok = run_child({BOARDSIM_PROGRAM, "--batch", "--frames-out", log, kImage}).has_value() &&
            run_child({BOARDSIM_PROGRAM, "--batch", "--frames-out", variant_log, variant}).has_value();
  std::vector<double> logs, images, alone;
  for (int i = 0; ok && i < rounds; ++i) {
    logs.push_back(seconds_of([&] {
      ok = ok && run_child({BOARDSIM_PROGRAM, "diff", "--board", "trio", log, variant_log},
                           "/dev/null", kExitDiffers);
    }));
    images.push_back(seconds_of([&] {
      ok = ok && run_child({BOARDSIM_PROGRAM, "diff", kImage, variant}, "/dev/null", kExitDiffers);
    }));
    alone.push_back(seconds_of([&] { ok = ok && run_child({BOARDSIM_PROGRAM, "--batch", kImage}); }));
  }
  std::filesystem::remove_all(dir);
  if (!ok) {
    std::printf("  boardsim diff: could not be run (%s)\n", BOARDSIM_PROGRAM);
    return;
  }
  const double t_logs = median(logs), t_images = median(images), t_alone = median(alone);
  std::printf("  boardsim diff: two logs of a pass %.0f ms; the two images %.0f ms, one run alone %.0f ms\n",
              1e3 * t_logs, 1e3 * t_images, 1e3 * t_alone);
  report_goal("diff of two logs of a pass", t_logs, kDiffLogsGoal_s, false, " s");
  report_goal("diff of two images / one run", t_images / t_alone, kDiffImagesRatioGoal, false, "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && std::string_view(argv[1]) == "--peak-of")
    return report_peak(std::vector<std::string>(argv + 2, argv + argc));
  if (!std::filesystem::exists(kImage)) {
    std::fprintf(stderr, "sim_bench: %s is not built (make firmware)\n", kImage.c_str());
    return 1;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool counted = !args.empty() && args[0] == "--counted";
  if (counted) args.erase(args.begin());
  int rounds = 7;
  if (!args.empty()) {
    char* end = nullptr;
    const long asked = std::strtol(args[0].c_str(), &end, 10);
    if (end == args[0].c_str() || *end != '\0' || asked < 1 || asked > 1000 || args.size() > 2 ||
        (counted && args.size() > 1)) {
      std::fprintf(
          stderr,
          "usage: sim_bench [--counted] [ROUNDS]   or   sim_bench ROUNDS "
          "full|floor|vcd|compare|scenario|coverage|profile\n"
          "  (ROUNDS 1 to 1000, default 7; --counted needs valgrind)\n");
      return 2;
    }
    rounds = static_cast<int>(asked);
  }
  const sim::ElfImage image = sim::ElfImage::load(kImage);
  if (args.size() > 1) {
    // One kind of run alone, for a profiler.
    const std::string& only = args[1];
    std::function<void()> run;
    if (only == "full") run = [&] { full_model(image, false); };
    else if (only == "floor") run = [&] { (void)floor_pass(image); };
    else if (only == "vcd") run = [&] { full_model(image, true); };
    else if (only == "compare")
      run = [&] { compared_pass(image); };
    else if (only == "scenario")
      run = [&] { scenario_pass(image); };
    else if (only == "coverage")
      run = [&] { profiled_pass(image, Tally::kCoverage); };
    else if (only == "profile")
      run = [&] { profiled_pass(image, Tally::kProfile); };
    else {
      std::fprintf(stderr,
                   "sim_bench: the run is full, floor, vcd, compare, scenario, coverage or profile, "
                   "not %s\n",
                   only.c_str());
      return 2;
    }
    std::vector<double> t(static_cast<std::size_t>(rounds));
    for (double& seconds : t) seconds = seconds_of(run);
    std::printf("%s: %.1f ms/pass, median of %d rounds\n", only.c_str(), 1e3 * median(t), rounds);
    return 0;
  }
  Pass pass;
  std::uint64_t port_stores = 0;
  std::vector<double> full, floor, vcd, compared, scenario_runs, coverage_runs, profile_runs;
  for (int i = 0; i < rounds; ++i) {
    full.push_back(seconds_of([&] { pass = full_model(image, false); }));
    floor.push_back(seconds_of([&] { port_stores = floor_pass(image); }));
    vcd.push_back(seconds_of([&] { full_model(image, true); }));
    compared.push_back(seconds_of([&] { compared_pass(image); }));
    scenario_runs.push_back(seconds_of([&] { scenario_pass(image); }));
    coverage_runs.push_back(seconds_of([&] { profiled_pass(image, Tally::kCoverage); }));
    profile_runs.push_back(seconds_of([&] { profiled_pass(image, Tally::kProfile); }));
  }
  const double t_full = median(full), t_floor = median(floor), t_vcd = median(vcd),
               t_compare = median(compared), t_scenario = median(scenario_runs),
               t_coverage = median(coverage_runs), t_profile = median(profile_runs);
  std::printf("one trio-effects pass: %llu frames, %.3f s simulated; median of %d rounds\n",
              static_cast<unsigned long long>(pass.frames), pass.simulated_s, rounds);
  std::printf("  %-40s %10s %12s\n", "run", "ms/pass", "real time");
  std::printf("  %-40s %10.1f %11.1fx\n", "full model", 1e3 * t_full, pass.simulated_s / t_full);
  std::printf("  %-40s %10.1f %11.1fx\n", "engine floor (bare engine)", 1e3 * t_floor,
              pass.simulated_s / t_floor);
  std::printf("  %-40s %10.1f %11.1fx  (%.2fx the run without)\n", "full model with --vcd",
              1e3 * t_vcd, pass.simulated_s / t_vcd, t_vcd / t_full);
  std::printf("  %-40s %10.1f %11.1fx  (%.2fx the run without)\n",
              "full model with --compare OTHER.elf", 1e3 * t_compare, pass.simulated_s / t_compare,
              t_compare / t_full);
  std::printf("  %-40s %10.1f %11.1fx  (%.2fx the run without)\n",
              "the pass as a boardsim test scenario", 1e3 * t_scenario, pass.simulated_s / t_scenario,
              t_scenario / t_full);
  std::printf("  %-40s %10.1f %11.1fx  (%.2fx the run without)\n", "full model with --coverage",
              1e3 * t_coverage, pass.simulated_s / t_coverage, t_coverage / t_full);
  std::printf("  %-40s %10.1f %11.1fx  (%.2fx the run without)\n", "full model with --profile",
              1e3 * t_profile, pass.simulated_s / t_profile, t_profile / t_full);
  const double x_full = pass.simulated_s / t_full, x_floor = pass.simulated_s / t_floor;
  report_goal("full model real-time factor", x_full, kRealTimeGoal, true, "x");
  report_goal("full model time / engine floor time", t_full / t_floor, kFloorRatioGoal, false, "");
  report_goal("--vcd time / time without", t_vcd / t_full, kVcdRatioGoal, false, "");
  report_goal("--compare OTHER.elf time / time without", t_compare / t_full, kCompareRatioGoal,
              false, "");
  report_goal("boardsim test scenario time / plain run", t_scenario / t_full, kScenarioRatioGoal,
              false, "");
  report_goal("--coverage time / plain run", t_coverage / t_full, kProfileRatioGoal, false, "");
  report_goal("--profile time / plain run", t_profile / t_full, kProfileRatioGoal, false, "");

  // boardsim --html, its peak memory over 1 and 30 passes.
  const std::string page =
      std::filesystem::temp_directory_path() / ("sim_bench_" + std::to_string(getpid()) + ".html");
  std::optional<long> rss_one, rss_long;
  rss_one = peak_of(argv[0], {BOARDSIM_PROGRAM, "--batch", "--passes", "1", "--html", page, kImage});
  rss_long = peak_of(argv[0], {BOARDSIM_PROGRAM, "--batch", "--passes", std::to_string(kHtmlLongPasses),
                                 "--html", page, kImage});
  std::filesystem::remove(page);
  if (rss_one && rss_long) {
    std::printf("  boardsim --html: peak resident memory %.1f MiB over 1 pass, %.1f MiB over %d\n",
                static_cast<double>(*rss_one) / 1024.0, static_cast<double>(*rss_long) / 1024.0,
                kHtmlLongPasses);
    report_goal("--html peak memory, 30 passes / 1 pass",
                static_cast<double>(*rss_long) / static_cast<double>(*rss_one),
                kHtmlMemoryRatioGoal, false, "");
  } else {
    std::printf("  boardsim --html: could not be run (%s)\n", BOARDSIM_PROGRAM);
  }

  diff_figures(rounds);

  std::optional<double> ir_full, ir_floor;
  if (counted) {
    ir_full = counted_instructions(argv[0], "full");
    ir_floor = counted_instructions(argv[0], "floor");
    const std::optional<double> ir_coverage = counted_instructions(argv[0], "coverage"),
                                ir_profile = counted_instructions(argv[0], "profile");
    if (ir_full && ir_coverage && ir_profile) {
      std::printf("  host instructions a pass (callgrind): --coverage %.0f M, --profile %.0f M\n",
                  1e-6 * *ir_coverage, 1e-6 * *ir_profile);
      report_goal("--coverage / plain run host instructions", *ir_coverage / *ir_full,
                  kProfileRatioGoal, false, "");
      report_goal("--profile / plain run host instructions", *ir_profile / *ir_full,
                  kProfileRatioGoal, false, "");
    }
    if (ir_full && ir_floor) {
      std::printf(
          "  host instructions a pass (callgrind): full model %.0f M, engine floor %.0f M\n",
          1e-6 * *ir_full, 1e-6 * *ir_floor);
      report_goal("full model / engine floor host instructions", *ir_full / *ir_floor,
                  kFloorRatioGoal, false, "");
    } else {
      std::printf("  host instructions: could not be counted (valgrind's callgrind)\n");
    }
  }
  std::printf("  per pass: %.1f M guest instructions, %.2f M port stores; floor time over each: %.1f ns a guest "
              "instruction, %.0f ns a port store\n",
              1e-6 * static_cast<double>(pass.instructions), 1e-6 * static_cast<double>(port_stores),
              1e9 * t_floor / static_cast<double>(pass.instructions), 1e9 * t_floor / static_cast<double>(port_stores));
  if (x_floor < kRealTimeGoal)
    std::printf("  the engine floor itself runs at %.1fx, below %.0fx: no work on the model's side can reach %.0fx "
                "on this engine (where the floor's time goes: docs/speed-profile.md)\n",
                x_floor, kRealTimeGoal, kRealTimeGoal);
  std::printf("full model: %.1fx real time; engine floor: %.1fx; overhead %.2f",
              pass.simulated_s / t_full, pass.simulated_s / t_floor, t_full / t_floor);
  if (ir_full && ir_floor) std::printf(" (host instructions %.2f)", *ir_full / *ir_floor);
  std::printf("\n");
  return 0;
}
