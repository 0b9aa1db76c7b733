#pragma once
// A run compared with its reference as its frames latch: the n-th frame of the run against the
// n-th frame of the reference. A reference with fewer or more frames than the run differs too.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "compare/difference.h"
#include "compare/frame_source.h"

namespace compare {

class Comparison {
 public:
  Comparison(FrameSource& reference, CompareOptions options)
      : reference_(reference), options_(options) {}

  // The run latched its next frame: the difference from the reference's frame, if any, or the
  // reference's end when it has none. Nothing either when `stop_requested` stopped a reference
  // that runs (stopped() then says so). Throws InputError, ReferenceStalled.
  std::optional<Difference> compare(const sim::FrameRecord& run_frame,
                                    const std::function<bool()>& stop_requested = {});
  // The run has ended (`why`, for the report) where the reference must end too: a difference when
  // the reference has another frame. Throws InputError, ReferenceStalled.
  std::optional<Difference> finish(std::string_view why,
                                   const std::function<bool()>& stop_requested = {});
  // A reference that runs was stopped by the stop predicate.
  bool stopped() const { return reference_.stopped(); }
  // Frames compared equal so far.
  std::uint64_t equal_frames() const { return equal_; }
  const CompareOptions& options() const { return options_; }

 private:
  FrameSource& reference_;
  CompareOptions options_;
  std::uint64_t equal_ = 0;
};

}  // namespace compare
