#pragma once
// Argument codes of CS_configureSignal.
#include <cstdint>

namespace clock_codes {
inline constexpr std::uint32_t kAclk = 1;
inline constexpr std::uint32_t kMclk = 2;
inline constexpr std::uint32_t kSmclk = 4;
inline constexpr std::uint32_t kHsmclk = 8;
// Passed once by every image's set-up; names none of the four signals above.
inline constexpr std::uint32_t kUnnamedSignal = 0x1000'0000;

inline constexpr std::uint32_t kReferenceOscillator = 2;
inline constexpr std::uint32_t kDco = 3;
inline constexpr std::uint32_t kMhz24Oscillator = 4;

inline constexpr std::uint32_t kDivideBy1 = 0;
inline constexpr std::uint32_t kDivideBy2 = 0x1000'0000;
inline constexpr std::uint32_t kDivideBy4 = 0x2000'0000;
}  // namespace clock_codes
