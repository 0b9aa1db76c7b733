/*
 * Pairs each frame of the run with the next one pulled from the reference, and turns a missing
 * partner on either side into a difference. finish() pulls once more, so it belongs after the last
 * compare().
 */
#include "compare/comparison.h"

#include <string>

namespace compare {

std::optional<Difference> Comparison::compare(const sim::FrameRecord& run_frame,
                                              const std::function<bool()>& stop_requested) {
  const std::optional<sim::FrameRecord> reference = reference_.next(stop_requested);
  // Tested before the missing frame: a reference stopped midway has not ended and must not be
  // reported as shorter.
  if (reference_.stopped()) return std::nullopt;
  if (!reference) return reference_ended_first(run_frame, reference_.end());
  std::optional<Difference> d = find_difference(run_frame, *reference, options_);
  if (!d) ++equal_;
  return d;
}

std::optional<Difference> Comparison::finish(std::string_view why,
                                             const std::function<bool()>& stop_requested) {
  const std::optional<sim::FrameRecord> reference = reference_.next(stop_requested);
  if (!reference || reference_.stopped()) return std::nullopt;
  return run_ended_first(equal_, std::string(why), *reference, reference_.here());
}

}  // namespace compare
