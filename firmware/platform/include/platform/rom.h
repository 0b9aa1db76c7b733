#pragma once
// The three entries of the microcontroller's ROM driver table that the images call. Each call reads
// the table's pointer word, then the entry's word, and calls that address.
//
//   ROM_preludeCall()                            table at pointer word 0x02000864, entry 0
//   CS_configureSignal(signal, source, divider)  clock-system table (0x02000814), entry 0
//   CS_setDcoTarget(hertz)                       clock-system table (0x02000814), entry 12
//
// Signal codes: 1 ACLK, 2 MCLK, 4 SMCLK, 8 HSMCLK. Source codes are those of clock_tree.h.
// Divider: k * 0x10000000 divides by 2^k.
#include <cstdint>

namespace rom {
inline constexpr std::uintptr_t kClockSystemTablePointer = 0x02000814;
inline constexpr std::uintptr_t kPreludeTablePointer = 0x02000864;
inline constexpr unsigned kConfigureSignalEntry = 0;
inline constexpr unsigned kSetDcoTargetEntry = 12;
inline constexpr unsigned kPreludeCallEntry = 0;
}  // namespace rom

#include "platform_backend/rom_backend.h"
