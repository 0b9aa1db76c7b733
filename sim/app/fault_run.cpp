#include "fault_run.h"

#include <utility>

#include "compare/compare_run.h"

namespace boardsim {

FaultRun::FaultRun(sim::Simulator& simulator, const std::vector<std::string>& specs, const std::string& image_path,
                   const sim::Limits& limits, std::function<bool()> stop_requested)
    : fault_free_(compare::open_reference(image_path, simulator.board(), limits)),
      stop_requested_(std::move(stop_requested)),
      session_(simulator, specs, limits, [this] { return fault_free_->next(stop_requested_); }) {}

}  // namespace boardsim
