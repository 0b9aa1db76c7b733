/*
 * Looks up time-ordered samples by bisection, finds where the effect changes and picks round tick
 * spacings.
 */
#include "timeline/sampling.h"

#include <algorithm>
#include <cmath>

namespace timeline {

std::optional<std::size_t> sample_at(std::span<const Sample> samples, double t) {
  auto after = std::upper_bound(samples.begin(), samples.end(), t,
                                [](double time, const Sample& s) { return time < s.time_s; });
  if (after == samples.begin()) return std::nullopt;
  // Times 0, 1, 2 with t = 1.5 give index 1; among equal times the last wins.
  return static_cast<std::size_t>(after - samples.begin()) - 1;
}

std::vector<std::size_t> effect_starts(std::span<const Sample> samples) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i == 0 || samples[i].effect != samples[i - 1].effect) starts.push_back(i);
  }
  return starts;
}

double tick_step(double min_step) {
  // Written negated so that NaN is caught too.
  if (!(min_step > 0)) return 1;
  double power = std::pow(10.0, std::floor(std::log10(min_step)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    // For 0.3 the power is 0.1, and 0.5 is the first candidate large enough. The tolerance absorbs
    // rounding.
    if (m * power >= min_step * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

}  // namespace timeline
