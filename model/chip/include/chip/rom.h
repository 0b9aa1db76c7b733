#pragma once
// The ROM driver table as the images call it: the pointer word of table i at kPointerWords + 4·i
// holds the table's address, entry k of a table is the word at table + 4·k, and the argument codes
// of the clock-system routines.
#include <cstdint>

namespace chip::rom {

inline constexpr std::uint32_t kPointerWords = 0x0200'0800;
inline constexpr int kClockSystemTable = 5;   // pointer word 0x0200_0814
inline constexpr int kPreludeTable = 25;      // pointer word 0x0200_0864
inline constexpr int kConfigureSignalEntry = 0;
inline constexpr int kSetDcoTargetEntry = 12;
inline constexpr int kPreludeCallEntry = 0;

constexpr std::uint32_t pointer_word(int table) {
  return kPointerWords + 4u * static_cast<std::uint32_t>(table);
}

// CS_configureSignal's signal codes; its divider k · 0x1000_0000 divides by 2^k.
inline constexpr std::uint32_t kSignalAclk = 1;
inline constexpr std::uint32_t kSignalMclk = 2;
inline constexpr std::uint32_t kSignalSmclk = 4;
inline constexpr std::uint32_t kSignalHsmclk = 8;
inline constexpr unsigned kDividerShift = 28;

static_assert(pointer_word(kClockSystemTable) == 0x0200'0814);
static_assert(pointer_word(kPreludeTable) == 0x0200'0864);

}  // namespace chip::rom
