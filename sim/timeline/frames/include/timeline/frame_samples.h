#pragma once
// Timeline samples taken from a running simulator: one per latched grayscale frame, with the LED
// colours from the board's channel layout and the effect that sent the frame.
#include <vector>

#include "sim/simulator.h"
#include "timeline/timeline.h"

namespace timeline {

class FrameSamples {
 public:
  // Subscribes to the simulator's frames; keep this object alive as long as the simulator runs.
  explicit FrameSamples(sim::Simulator& simulator);
  FrameSamples(const FrameSamples&) = delete;
  FrameSamples& operator=(const FrameSamples&) = delete;

  const std::vector<Sample>& samples() const { return samples_; }

 private:
  std::vector<Sample> samples_;
};

}  // namespace timeline
