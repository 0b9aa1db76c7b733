#pragma once
// A run compared with its reference as its frames latch: the n-th frame of the run against the
// n-th frame of the reference.
#include <cstdint>
#include <optional>
#include <string_view>

#include "compare/difference.h"
#include "compare/frame_source.h"

namespace compare {

class Comparison {
 public:
  Comparison(FrameSource& reference, CompareOptions options)
      : reference_(reference), options_(options) {}

  // The run latched its next frame: the difference from the reference's, if any. Throws InputError
  // when the reference has no frame left.
  std::optional<Difference> compare(const sim::FrameRecord& run_frame);
  // The run has ended (`why`, for the message): throws InputError when the reference goes on.
  void finish(std::string_view why);
  // Frames compared equal so far.
  std::uint64_t equal_frames() const { return equal_; }
  const CompareOptions& options() const { return options_; }

 private:
  FrameSource& reference_;
  CompareOptions options_;
  std::uint64_t equal_ = 0;
};

}  // namespace compare
