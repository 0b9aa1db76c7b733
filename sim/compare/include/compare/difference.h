#pragma once
// How a run's frame differs from the reference's frame at the same position, or how the two part
// when only one of them has a frame there.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/run/run_records.h"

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

// How far the run's latch is from the reference's, exactly for any two cycle counts.
struct Shift {
  std::uint64_t cycles;
  bool later;  // the run latched after the reference
};

// Only one side has a frame at this position: the other ended before it.
struct Ended {
  bool run;           // the run ended (the reference has the frame); else the reference did
  std::string why;    // why that side ended, for the report
  std::string where;  // the reference's frame the run lacks, for messages: "FILE:LINE"
};

struct Difference {
  sim::FrameRecord run;        // with `ended` on the run's side: only its index is set
  sim::FrameRecord reference;  // with `ended` on the reference's side: only its index is set
  bool kind = false;           // one is dot correction, the other grayscale
  std::vector<ChannelDifference> channels;  // in channel order
  std::optional<Shift> shift;               // when beyond tolerance
  std::optional<Ended> ended;
};

std::optional<Difference> find_difference(const sim::FrameRecord& run,
                                          const sim::FrameRecord& reference,
                                          const CompareOptions& options);

// The run ended after `frames` frames (`why`), but the reference has `reference_frame` (`where`).
Difference run_ended_first(std::uint64_t frames, std::string why,
                           const sim::FrameRecord& reference_frame, std::string where);
// The reference ended (`why`, with where) before the run's `run_frame`.
Difference reference_ended_first(const sim::FrameRecord& run_frame, std::string why);

}  // namespace compare
