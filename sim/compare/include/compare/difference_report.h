#pragma once
// The first difference of a compared run, as one short block for the terminal.
#include <ostream>
#include <string_view>

#include "compare/difference.h"
#include "sim/board/board_profile.h"

namespace compare {

// Channels listed by name before the rest are only counted.
inline constexpr std::size_t kChannelsListed = 6;

// A timing shift is also given in time at the run's CPU clock, `mclk_hz`.
void print_difference(std::ostream& out, const Difference& difference,
                      const sim::BoardProfile& board, std::string_view reference_name,
                      std::uint32_t mclk_hz);
// The summary's line: how many frames compared equal, and what was compared.
void print_compared(std::ostream& out, std::uint64_t equal_frames, const CompareOptions& options,
                    std::string_view reference_name);

}  // namespace compare
