#pragma once
// The one entry for a run with faults, for the command line, a whole-show diff or a scenario step:
// the specs read and checked against the run, applied to its simulator, and judged frame by frame
// against the fault-free frames the caller supplies (another simulator of the same image, a frame
// log); the notes for a frame log and the summary's lines come from here too.
//
//   inject::Session faults(simulator, specs, limits, next_fault_free_frame);  // before the run
//   simulator.run(limits);
//   faults.finish();
//   faults.print(summary);  // the faults, where each took effect, and the verdict
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inject/fault.h"
#include "inject/injector.h"
#include "inject/verdict.h"
#include "sim/simulator.h"

namespace inject {

class Session {
 public:
  // The fault-free run's frames in order, nothing at its end.
  using FaultFree = std::function<std::optional<sim::FrameRecord>()>;

  // Before the run. Throws SpecError for a fault that cannot apply to this image, board and
  // limits. `simulator` outlives the session.
  Session(sim::Simulator& simulator, const std::vector<std::string>& specs, const sim::Limits& limits,
          FaultFree fault_free);

  Injector& injector() { return injector_; }
  // The specs of the faults that took effect since the last call: the note of the frame latching now.
  std::vector<std::string> take_notes() { return std::exchange(notes_, {}); }

  // At the run's end, before its outputs are completed: the marker's last pulse and the verdict.
  void finish();
  const std::optional<Verdict>& verdict() const { return verdict_; }
  // Where the faults took effect and where a stuck line was released (seconds), and with their
  // specs ("FAULT (released)" for a release).
  std::vector<double> moments() const;
  std::vector<std::pair<std::string, double>> marks() const;
  // "injected: FAULT at S s (cycle C), before frame N" per fault ("not reached: ..." when the run
  // ended first), then the verdict.
  void print(std::ostream& out) const;
  // "--inject FAULT: the run ended before it (at S s, frame N)" for the first fault not reached;
  // empty when all took effect.
  std::string unreached_error() const;

 private:
  sim::Simulator& simulator_;
  Injector injector_;
  VerdictBuilder verdict_builder_;
  std::optional<Verdict> verdict_;
  std::vector<std::string> notes_;
};

}  // namespace inject
