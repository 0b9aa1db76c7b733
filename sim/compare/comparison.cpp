#include "compare/comparison.h"

#include <string>

namespace compare {

std::optional<Difference> Comparison::compare(const sim::FrameRecord& run_frame) {
  const std::optional<sim::FrameRecord> reference = reference_.next();
  if (!reference)
    throw InputError{reference_.end() + ", but the run goes on (frame " +
                     std::to_string(run_frame.index) + ")"};
  std::optional<Difference> d = find_difference(run_frame, *reference, options_);
  if (!d) ++equal_;
  return d;
}

void Comparison::finish(std::string_view why) {
  if (reference_.next())
    throw InputError{reference_.here() + ": the reference goes on, but the run ended after " +
                     std::to_string(equal_) + " frames (" + std::string(why) + ")"};
}

}  // namespace compare
