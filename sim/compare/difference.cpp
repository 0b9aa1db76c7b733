#include "compare/difference.h"

#include <algorithm>

namespace compare {

std::optional<Difference> find_difference(const sim::FrameRecord& run,
                                          const sim::FrameRecord& reference,
                                          const CompareOptions& options) {
  Difference d{run, reference, run.kind != reference.kind, {}, {}};
  const std::size_t n = std::max(run.values.size(), reference.values.size());
  auto at = [](const std::vector<int>& v, std::size_t i) { return i < v.size() ? v[i] : 0; };
  for (std::size_t c = 0; c < n; ++c)
    if (at(run.values, c) != at(reference.values, c))
      d.channels.push_back({c, at(run.values, c), at(reference.values, c)});
  if (options.timing) {
    const std::int64_t shift = static_cast<std::int64_t>(run.cycle - reference.cycle);
    const std::uint64_t distance =
        shift < 0 ? static_cast<std::uint64_t>(-shift) : static_cast<std::uint64_t>(shift);
    if (distance > options.tolerance) d.shift = shift;
  }
  if (!d.kind && d.channels.empty() && !d.shift) return std::nullopt;
  return d;
}

}  // namespace compare
