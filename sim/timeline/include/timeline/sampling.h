#pragma once
// Reading a list of samples as a function of time.
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "timeline/timeline.h"

namespace timeline {

// The sample showing at time `t`: the last one with time_s <= t; nullopt before the first.
std::optional<std::size_t> sample_at(std::span<const Sample> samples, double t);

// Indices of the samples where the effect name differs from the one before (the first included).
std::vector<std::size_t> effect_starts(std::span<const Sample> samples);

// A tick spacing of 1, 2 or 5 times a power of ten, the smallest at least `min_step`.
double tick_step(double min_step);

}  // namespace timeline
