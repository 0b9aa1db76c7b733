#pragma once
// The microcontroller's memory map as the board model has it (chip/memory_map.h), with the range
// tests the simulator uses.
#include <cstdint>

#include "chip/memory_map.h"

namespace sim::memory_map {

using namespace chip::memory_map;

constexpr bool in_range(std::uint32_t address, std::uint64_t length, std::uint32_t base,
                        std::uint32_t size) {
  return address >= base && address + length <= std::uint64_t{base} + size;
}
constexpr bool in_flash(std::uint32_t address, std::uint64_t length = 1) {
  return in_range(address, length, kFlashBase, kFlashSize);
}
constexpr bool in_sram(std::uint32_t address, std::uint64_t length = 1) {
  return in_range(address, length, kSramBase, kSramSize);
}
// Flash, ROM or SRAM, one of them holding the whole range.
constexpr bool in_memory(std::uint32_t address, std::uint64_t length) {
  return in_flash(address, length) || in_range(address, length, kRomBase, kRomSize) ||
         in_sram(address, length);
}

}  // namespace sim::memory_map
