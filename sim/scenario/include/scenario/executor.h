#pragma once
// Running one scenario on a board of its own from reset: each step moves the run on or looks at
// it, all in simulated time, so the verdict is the same on any machine and under any load. The
// first step that fails ends the scenario, with where the run stood.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenario/main_calls.h"
#include "scenario/scenario.h"
#include "sim/simulator.h"

namespace compare {
class FrameSource;
}
namespace inject {
class Session;
}

namespace scenario {

struct Failure {
  Where where;         // the step's
  std::string step;    // the step in one line
  double seconds = 0;  // simulated time when it failed
  std::uint64_t cycle = 0;
  std::uint64_t frames = 0;  // latched so far
  std::string effect;        // on show
  std::string detail;        // expected against actual
  // The frame the failure is about (an LED looked at, the first frame unlike a golden log's), when
  // it is one frame: the evidence is taken around it.
  std::optional<std::uint64_t> frame;
};

struct Verdict {
  std::optional<Failure> failure;
  bool stopped = false;  // a stop request ended it before its verdict
  std::size_t steps_passed = 0;
  double seconds = 0;  // simulated time the scenario ran
  bool passed() const { return !failure && !stopped; }
};

// "FILE:LINE: STEP: failed at 2.500000 s (frame 553, effect X): DETAIL", the frame being the last
// latched (its index, as in --frames-out).
std::string failure_line(const std::string& path, const Failure& failure);

class Executor {
 public:
  // `file` and `image` outlive the executor.
  Executor(const ScenarioFile& file, const sim::ElfImage& image);
  ~Executor();

  // Runs `scenario` from reset; `stop_requested` is polled as the run goes (a stop signal).
  Verdict run(const Scenario& scenario, const std::function<bool()>& stop_requested = {});

  // The board as the scenario left it, and every frame it latched, for the failure's evidence.
  sim::Simulator& simulator() { return simulator_; }
  const std::vector<sim::FrameRecord>& frames() const { return frames_; }

 private:
  struct Outcome;
  Outcome perform(const RunTo& r);
  Outcome perform(const WaitUntil& w);
  Outcome perform(const ExpectLed& e);
  Outcome perform(const ExpectOrder& e);
  Outcome perform(const ExpectEffect& e);
  Outcome perform(const ExpectLink& e);
  Outcome perform(const ExpectNoFault& e);
  Outcome perform(const ExpectStack& e);
  Outcome perform(const ExpectIdle& e);
  Outcome perform(const ExpectGolden& e);
  Outcome perform(const ExpectPace& e);
  Outcome perform(const ExpectRecovery& e);

  // Runs until `limits` (their time capped at the step's deadline) or a breakpoint.
  sim::Stop advance(sim::Limits limits);
  double deadline(const std::optional<double>& within) const;
  std::string bound_text(double deadline) const;
  // Why the run cannot go on (a fault, the image idles), or empty.
  std::string ended_text() const;
  // " by BOUND" when `stop` is the bound, else ": " and why the run cannot go on.
  std::string settled(sim::Stop stop, double until) const;
  const sim::FrameRecord* grayscale_at_or_before(std::uint64_t index) const;
  std::string led_mismatch(const LedCheck& check, const sim::FrameRecord* frame) const;
  Outcome looked_at(const LedCheck& check, const sim::FrameRecord* frame) const;
  // Runs to the next start of `effect` by `until`; empty, or why not.
  std::string to_effect_start(const std::string& effect, double until);

  const ScenarioFile& file_;
  sim::Simulator simulator_;
  std::vector<MainCall> calls_;
  std::vector<sim::FrameRecord> frames_;
  std::function<bool()> stop_requested_;
  bool interrupted_ = false;
  // With the scenario's faults: the image's fault-free run, and the faults on this one.
  std::unique_ptr<compare::FrameSource> fault_free_;
  std::unique_ptr<inject::Session> faults_;
};

}  // namespace scenario
