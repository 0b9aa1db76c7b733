/*
 * Fixed addresses and sizes of the memories and peripheral pages, with compile-time checks that a
 * whole access, not just its first byte, lies in flash or SRAM.
 */
#pragma once
// The microcontroller's memory map as the board model has it.
#include <cstdint>

namespace sim::memory_map {

inline constexpr std::uint32_t kFlashBase = 0x0000'0000;
inline constexpr std::uint32_t kFlashSize = 0x0004'0000;
inline constexpr std::uint32_t kRomBase = 0x0200'0000;
inline constexpr std::uint32_t kRomSize = 0x0000'8000;
inline constexpr std::uint32_t kSramBase = 0x2000'0000;
inline constexpr std::uint32_t kSramSize = 0x0001'0000;

// Peripheral pages the board model implements (1 KiB each, the engine's page size).
inline constexpr std::uint32_t kPageSize = 0x400;
// Each page base is a multiple of kPageSize; the port page begins where this one ends (0x4000'4800
// + 0x400).
inline constexpr std::uint32_t kWatchdogPage = 0x4000'4800;
inline constexpr std::uint32_t kPortPage = 0x4000'4C00;
inline constexpr std::uint32_t kClockSystemPage = 0x4001'0400;
inline constexpr std::uint32_t kFlashControlPage = 0x4001'1000;
inline constexpr std::uint32_t kScbPage = 0xE000'EC00;
inline constexpr std::uint32_t kSysctlPage = 0xE004'3000;

constexpr bool in_range(std::uint32_t address, std::uint64_t length, std::uint32_t base,
                        std::uint32_t size) {
  // The 64-bit `length` widens the sum, so an access near 0xFFFF'FFFF does not wrap to a low
  // address. The end is exclusive: in flash, 4 bytes at 0x3'FFFC pass, at 0x3'FFFD they fail.
  return address >= base && address + length <= std::uint64_t{base} + size;
}
constexpr bool in_flash(std::uint32_t address, std::uint64_t length = 1) {
  return in_range(address, length, kFlashBase, kFlashSize);
}
constexpr bool in_sram(std::uint32_t address, std::uint64_t length = 1) {
  return in_range(address, length, kSramBase, kSramSize);
}

}  // namespace sim::memory_map
