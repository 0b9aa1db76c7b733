#pragma once
// How a run's frame differs from the reference's frame at the same position.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/simulator.h"

namespace compare {

struct CompareOptions {
  bool timing = false;          // also the cycle of each latch
  std::uint64_t tolerance = 0;  // cycles a latch may move before it counts as a difference
};

struct ChannelDifference {
  std::size_t channel;
  int run;
  int reference;
};

struct Difference {
  sim::FrameRecord run;
  sim::FrameRecord reference;
  bool kind = false;                        // one is dot correction, the other grayscale
  std::vector<ChannelDifference> channels;  // in channel order
  std::optional<std::int64_t> shift;  // run cycle minus reference cycle, when beyond tolerance
};

std::optional<Difference> find_difference(const sim::FrameRecord& run,
                                          const sim::FrameRecord& reference,
                                          const CompareOptions& options);

}  // namespace compare
