#pragma once
// --inject on a run: an inject::Session judged against the fault-free run of the same image, run
// alongside in a second simulator (as --compare runs a reference image).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/frame_source.h"
#include "inject/session.h"
#include "sim/simulator.h"

namespace boardsim {

class FaultRun {
 public:
  // Before the run. `image_path` is the image `simulator` runs, run again without the faults
  // within `limits`; `stop_requested` stops that run too. Throws inject::SpecError,
  // compare::InputError.
  FaultRun(sim::Simulator& simulator, const std::vector<std::string>& specs, const std::string& image_path,
           const sim::Limits& limits, std::function<bool()> stop_requested);

  inject::Session& session() { return session_; }
  const inject::Session& session() const { return session_; }

 private:
  std::unique_ptr<compare::FrameSource> fault_free_;
  std::function<bool()> stop_requested_;
  inject::Session session_;
};

}  // namespace boardsim
