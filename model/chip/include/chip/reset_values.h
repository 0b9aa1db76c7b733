#pragma once
// Register values at reset, as the board model has them.
#include <cstdint>

#include "chip/memory_map.h"

namespace chip::reset {

inline constexpr std::uint16_t kWatchdogCtl = 0x0004;  // running; the interval bits
inline constexpr std::uint32_t kCsCtl0 = 0x0001'0000;  // DCO range 1, no tune: 3 MHz
inline constexpr std::uint32_t kCsCtl1 = 0x0000'0033;  // MCLK, SMCLK and HSMCLK from the DCO
inline constexpr std::uint32_t kCsClken = 0x0000'000F;
// No crystal is fitted: both fault flags are set, and set again at once after a clear.
inline constexpr std::uint32_t kCsIfg = reg::kCsLowFrequencyCrystalFault | reg::kCsHighFrequencyCrystalFault;
inline constexpr std::uint32_t kFlashReadCtl = reg::kFlashReadBuffering;  // both banks
inline constexpr std::uint32_t kCpacr = 0;
inline constexpr std::uint32_t kSramBanken = 0x0000'00FF;

}  // namespace chip::reset
