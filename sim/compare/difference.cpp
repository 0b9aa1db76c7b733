/*
 * Builds the Difference that the report prints, either from two frames at the same position or
 * from the one frame left without a partner. Two frames are compared in full, so kind, channels
 * and shift can all be set at once.
 */
#include "compare/difference.h"

#include <algorithm>

namespace compare {

std::optional<Difference> find_difference(const sim::FrameRecord& run,
                                          const sim::FrameRecord& reference,
                                          const CompareOptions& options) {
  Difference d{run, reference, run.kind != reference.kind, {}, {}, {}};
  const std::size_t n = std::max(run.values.size(), reference.values.size());
  // Channels beyond the end of the shorter frame read as 0: {5} equals {5, 0}, while {5} against
  // {5, 7} differs in channel 1.
  auto at = [](const std::vector<int>& v, std::size_t i) { return i < v.size() ? v[i] : 0; };
  for (std::size_t c = 0; c < n; ++c)
    if (at(run.values, c) != at(reference.values, c))
      d.channels.push_back({c, at(run.values, c), at(reference.values, c)});
  if (options.timing) {
    // Unsigned, larger minus smaller: no cycle count can overflow it.
    const bool later = run.cycle > reference.cycle;
    const std::uint64_t distance =
        later ? run.cycle - reference.cycle : reference.cycle - run.cycle;
    // A distance equal to the tolerance still passes: with 10, cycle 110 matches 100, but 111
    // gives a shift of 11.
    if (distance > options.tolerance) d.shift = Shift{distance, later};
  }
  if (!d.kind && d.channels.empty() && !d.shift) return std::nullopt;
  return d;
}

Difference run_ended_first(std::uint64_t frames, std::string why,
                           const sim::FrameRecord& reference_frame, std::string where) {
  Difference d{};
  // The number of frames run doubles as the index of the missing one, and the report prints it as
  // both.
  d.run.index = frames;
  d.reference = reference_frame;
  d.ended = Ended{true, std::move(why), std::move(where)};
  return d;
}

Difference reference_ended_first(const sim::FrameRecord& run_frame, std::string why) {
  Difference d{};
  d.run = run_frame;
  d.reference.index = run_frame.index;
  d.ended = Ended{false, std::move(why), {}};
  return d;
}

}  // namespace compare
