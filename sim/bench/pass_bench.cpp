// One trio-effects show pass: the full board model against the bare engine (peripherals as plain
// RAM, no cycle model, no frames; only main's blocks hooked to find the end of the pass).
// Reports simulated cycles per second and the real-time factor. Build without sanitizers to measure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "sim/simulator.h"

namespace {

const std::string kImage = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";

struct PassFigures {
  std::uint64_t cycles = 0;
  double seconds = 0;
};

// The pass's simulated cycles and seconds, from the full model (the bare engine has no clock).
const PassFigures& pass_figures(const sim::ElfImage& image) {
  static const PassFigures figures = [&] {
    sim::Simulator s(image, sim::BoardKind::kTrio);
    sim::Limits one;
    one.passes = 1;
    s.run(one, {}, ~std::uint64_t{0} >> 1);
    return PassFigures{s.cycles(), s.seconds()};
  }();
  return figures;
}

void run_pass(benchmark::State& state, bool board_model) {
  if (!std::filesystem::exists(kImage)) {
    state.SkipWithError((kImage + " is not built").c_str());
    return;
  }
  const sim::ElfImage image = sim::ElfImage::load(kImage);
  const PassFigures& figures = pass_figures(image);
  for (auto _ : state) {
    sim::Simulator s(image, sim::BoardKind::kTrio, sim::Options{board_model});
    sim::Limits one;
    one.passes = 1;
    const sim::Stop stop = s.run(one, {}, ~std::uint64_t{0} >> 1);
    if (stop != sim::Stop::kBound || s.passes_completed() != 1) state.SkipWithError("the pass did not complete");
    if (board_model && s.frames() != 4485) state.SkipWithError("unexpected frame count");
  }
  const double per_pass = static_cast<double>(figures.cycles);
  state.counters["sim_cycles_per_s"] = benchmark::Counter(per_pass, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["realtime_factor"] =
      benchmark::Counter(figures.seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TrioPassFullModel(benchmark::State& state) { run_pass(state, true); }
void BM_TrioPassBareEngine(benchmark::State& state) { run_pass(state, false); }

BENCHMARK(BM_TrioPassFullModel)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_TrioPassBareEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
