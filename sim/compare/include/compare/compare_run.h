#pragma once
// A run compared frame by frame with a reference: the simulator advances one latched frame at a
// time, so that the first difference ends the run right there.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "compare/comparison.h"
#include "compare/frame_source.h"
#include "sim/simulator.h"

namespace compare {

// The reference at `path`, opened once and read as a stream (a pipe or a FIFO works): another
// image (an ELF file), run in lockstep within `limits`, or a frame log. A stream with nothing to
// read yet is waited for until `stop_fd` (-1: none) becomes readable: the source has then stopped
// (FrameSource::stopped()). Throws InputError.
std::unique_ptr<FrameSource> open_reference(const std::string& path, const sim::BoardProfile& board,
                                            const sim::Limits& limits, int stop_fd = -1);

// The image at `path` run within `limits` on a thread of its own, as open_reference runs one, with
// `attach(simulator)` made before it starts (its exceptions pass through). Throws InputError.
std::unique_ptr<FrameSource> open_image_run(
    const std::string& path, const sim::BoardProfile& board, const sim::Limits& limits,
    const std::function<std::unique_ptr<RunAttachment>(sim::Simulator&)>& attach);

struct ComparedRun {
  sim::Stop stop;
  std::optional<Difference> difference;
};

// Runs within `limits` until they are reached, the program ends, a frame differs or
// `stop_requested` (polled after every slice, of this run and of a reference image's) returns true.
// Where the run ends on its own (it idles) or at `check_end` (a natural end of the show, not an
// arbitrary frame or moment), a reference that goes on is a difference; so is a reference with
// frames when the run latched none. Throws InputError, ReferenceStalled.
ComparedRun run_compared(sim::Simulator& simulator, const sim::Limits& limits,
                         Comparison& comparison, bool check_end,
                         const std::function<bool()>& stop_requested = {});

}  // namespace compare
