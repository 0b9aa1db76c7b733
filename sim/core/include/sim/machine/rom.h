#pragma once
// The board model's ROM: the driver table pointer words at 0x0200_0800 + 4·i, each pointing at a
// table of entry addresses. Every entry points at its own two-byte routine (`bx lr`); the simulator
// watches those routines and applies here the model's effect of the three entries the images use.
// Any other entry is reported as unknown when the firmware calls it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chip/rom.h"
#include "sim/machine/system_peripherals.h"

namespace sim::rom {

using chip::rom::kPointerWords;
inline constexpr int kTables = 64;
inline constexpr int kEntries = 64;
inline constexpr std::uint32_t kTableArea = 0x0200'1000;  // table i at kTableArea + 0x100·i
inline constexpr std::uint32_t kRoutineArea = 0x0200'4000;  // entry (i, k) at + 2·(64·i + k)
inline constexpr std::uint32_t kRoutineAreaEnd = kRoutineArea + 2 * kTables * kEntries;

using chip::rom::kClockSystemTable;
using chip::rom::kConfigureSignalEntry;
using chip::rom::kPreludeCallEntry;
using chip::rom::kPreludeTable;
using chip::rom::kSetDcoTargetEntry;

enum class Routine { kConfigureSignal, kSetDcoTarget, kPreludeCall };

struct Entry {
  int table;
  int entry;
};

// The ROM's bytes, from kRomBase.
std::vector<std::uint8_t> image();
constexpr std::uint32_t routine_address(int table, int entry) {
  return kRoutineArea + 2u * static_cast<std::uint32_t>(kEntries * table + entry);
}
std::optional<Entry> entry_at(std::uint32_t address);
std::optional<Routine> routine(Entry e);
std::string_view name(Routine r);

struct CallEffect {
  bool clocks_changed = false;               // MCLK's frequency changed
  std::optional<std::string> unknown_entry;  // the routine is none the model knows: what it is
};
// The firmware calls the routine at `address` with `args` (r0 to r2) at `cycle`: logs the call and
// applies it to the system peripherals. Addresses that are no entry's routine do nothing.
CallEffect call(std::uint32_t address, const std::array<std::uint32_t, 3>& args,
                SystemPeripherals& system, std::uint64_t cycle);

}  // namespace sim::rom
