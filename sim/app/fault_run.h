#pragma once
// --inject on a run: the faults applied to it, the fault-free run of the same image beside it
// (a second simulator, frame for frame), a note for the frame log at the first frame after each
// fault, and the summary's lines: each fault where it took effect, and the verdict.
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "compare/frame_source.h"
#include "html/show_page.h"
#include "inject/injector.h"
#include "inject/verdict.h"
#include "sim/simulator.h"

namespace boardsim {

class FaultRun {
 public:
  // Before the run. `image_path` is the image `simulator` runs, run again without the faults
  // within `limits`; `stop_requested` stops that run too. Throws compare::InputError.
  FaultRun(sim::Simulator& simulator, std::vector<inject::Fault> faults, const std::string& image_path,
           const sim::Limits& limits, std::function<bool()> stop_requested);

  inject::Injector& injector() { return injector_; }
  // The specs of the faults that took effect since the last call (the frame latching now).
  std::vector<std::string> take_notes() { return std::exchange(notes_, {}); }

  // At the run's end, before its outputs are completed.
  void finish();
  // The moments of the faults that took effect, for the pictures.
  std::vector<double> moments() const;
  std::vector<html::ShowFault> show_faults() const;
  // A line per fault (where it took effect, or that the run never reached it) and the verdict.
  void print(std::ostream& out) const;
  // "--inject SPEC: the run ended before it (...)" for the first fault not reached; empty when
  // all took effect.
  std::string unreached_error() const;

 private:
  sim::Simulator& simulator_;
  inject::Injector injector_;
  std::unique_ptr<compare::FrameSource> fault_free_;
  std::function<bool()> stop_requested_;
  inject::VerdictBuilder verdict_builder_;
  std::optional<inject::Verdict> verdict_;
  std::vector<std::string> notes_;
};

}  // namespace boardsim
