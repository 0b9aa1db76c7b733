#pragma once
// A run compared frame by frame with a reference: the simulator advances one latched frame at a
// time, so that the first difference ends the run right there.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "compare/comparison.h"
#include "compare/frame_source.h"

namespace compare {

// The reference at `path`: another image (an ELF file), run in lockstep within `limits`, or a frame
// log. Throws InputError.
std::unique_ptr<FrameSource> open_reference(const std::string& path, const sim::BoardProfile& board,
                                            const sim::Limits& limits);

struct ComparedRun {
  sim::Stop stop;
  std::optional<Difference> difference;
};

// Runs within `limits` until they are reached, the program ends or a frame differs. With
// `check_end`, a reference that goes on after the run is an InputError (the run ended at a natural
// end of the show, not at an arbitrary frame or moment). `stop_requested`, polled during the run,
// ends it early (Stop::kInterrupted). Throws InputError.
ComparedRun run_compared(sim::Simulator& simulator, const sim::Limits& limits,
                         Comparison& comparison, bool check_end,
                         const std::function<bool()>& stop_requested = {});

}  // namespace compare
