// One trio-effects show pass, measured side by side in one run: the full board model, the engine
// floor (the same image on the same core with nothing of the model: bare_engine.h) and the full
// model writing a value change dump. Each is run `rounds` times (first argument, default 7),
// interleaved, and the median host time per pass is reported. Not a test; build without
// sanitizers (the release preset) to measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bare_engine.h"
#include "sim/simulator.h"
#include "vcd/pin_dump.h"

namespace {

const std::string kImage = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";

// The goals: real-time factor of the full model, its time against the engine floor's, and the
// time with --vcd against the time without.
constexpr double kRealTimeGoal = 30;
constexpr double kFloorRatioGoal = 1.5;
constexpr double kVcdRatioGoal = 1.3;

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
  if (s.run(one, {}, ~std::uint64_t{0} >> 1) != sim::Stop::kBound || s.passes_completed() != 1) {
    std::fprintf(stderr, "sim_bench: the pass did not complete\n");
    std::exit(1);
  }
  if (dump) dump->finish();
  return {s.seconds(), s.frames(), s.instructions()};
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

}  // namespace

int main(int argc, char** argv) {
  if (!std::filesystem::exists(kImage)) {
    std::fprintf(stderr, "sim_bench: %s is not built (make firmware)\n", kImage.c_str());
    return 1;
  }
  int rounds = 7;
  if (argc > 1) {
    char* end = nullptr;
    const long asked = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || asked < 1 || asked > 1000 || argc > 3) {
      std::fprintf(stderr, "usage: sim_bench [ROUNDS [full|floor|vcd]]   (1 to 1000, default 7)\n");
      return 2;
    }
    rounds = static_cast<int>(asked);
  }
  const sim::ElfImage image = sim::ElfImage::load(kImage);
  if (argc > 2) {
    // One kind of run alone, for a profiler.
    const std::string only = argv[2];
    std::function<void()> run;
    if (only == "full") run = [&] { full_model(image, false); };
    else if (only == "floor") run = [&] { (void)floor_pass(image); };
    else if (only == "vcd") run = [&] { full_model(image, true); };
    else {
      std::fprintf(stderr, "sim_bench: the run is full, floor or vcd, not %s\n", only.c_str());
      return 2;
    }
    std::vector<double> t(static_cast<std::size_t>(rounds));
    for (double& seconds : t) seconds = seconds_of(run);
    std::printf("%s: %.1f ms/pass, median of %d rounds\n", only.c_str(), 1e3 * median(t), rounds);
    return 0;
  }
  Pass pass;
  std::uint64_t port_stores = 0;
  std::vector<double> full, floor, vcd;
  for (int i = 0; i < rounds; ++i) {
    full.push_back(seconds_of([&] { pass = full_model(image, false); }));
    floor.push_back(seconds_of([&] { port_stores = floor_pass(image); }));
    vcd.push_back(seconds_of([&] { full_model(image, true); }));
  }
  const double t_full = median(full), t_floor = median(floor), t_vcd = median(vcd);
  std::printf("one trio-effects pass: %llu frames, %.3f s simulated; median of %d rounds\n",
              static_cast<unsigned long long>(pass.frames), pass.simulated_s, rounds);
  std::printf("  %-34s %10s %12s\n", "run", "ms/pass", "real time");
  std::printf("  %-34s %10.1f %11.1fx\n", "full model", 1e3 * t_full, pass.simulated_s / t_full);
  std::printf("  %-34s %10.1f %11.1fx\n", "engine floor (bare engine)", 1e3 * t_floor, pass.simulated_s / t_floor);
  std::printf("  %-34s %10.1f %11.1fx  (%.2fx the run without)\n", "full model with --vcd", 1e3 * t_vcd,
              pass.simulated_s / t_vcd, t_vcd / t_full);
  const double x_full = pass.simulated_s / t_full, x_floor = pass.simulated_s / t_floor;
  report_goal("full model real-time factor", x_full, kRealTimeGoal, true, "x");
  report_goal("full model time / engine floor time", t_full / t_floor, kFloorRatioGoal, false, "");
  report_goal("--vcd time / time without", t_vcd / t_full, kVcdRatioGoal, false, "");
  std::printf("  per pass: %.1f M guest instructions, %.2f M port stores; floor time over each: %.1f ns a guest "
              "instruction, %.0f ns a port store\n",
              1e-6 * static_cast<double>(pass.instructions), 1e-6 * static_cast<double>(port_stores),
              1e9 * t_floor / static_cast<double>(pass.instructions), 1e9 * t_floor / static_cast<double>(port_stores));
  if (x_floor < kRealTimeGoal)
    std::printf("  the engine floor itself runs at %.1fx, below %.0fx: no work on the model's side can reach %.0fx "
                "on this engine (where the floor's time goes: docs/speed-profile.md)\n",
                x_floor, kRealTimeGoal, kRealTimeGoal);
  std::printf("full model: %.1fx real time; engine floor: %.1fx; overhead %.2f\n", pass.simulated_s / t_full,
              pass.simulated_s / t_floor, t_full / t_floor);
  return 0;
}
