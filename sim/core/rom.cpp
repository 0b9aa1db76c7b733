/*
 * Builds a ROM image whose tables lead to stub routines, and translates a stub's address back into
 * the routine it stands for. The stubs only return, so whoever runs the image must supply the
 * effect, using entry_at() for the table and entry, then routine() and name().
 */
#include "sim/rom.h"

#include <cstring>

#include "sim/memory_map.h"

namespace sim::rom {

std::vector<std::uint8_t> image() {
  std::vector<std::uint8_t> bytes(memory_map::kRomSize, 0);
  auto put = [&](std::uint32_t address, std::uint32_t word) {
    std::memcpy(bytes.data() + (address - memory_map::kRomBase), &word, 4);
  };
  for (int i = 0; i < kTables; ++i) {
    const std::uint32_t table = kTableArea + 0x100u * static_cast<std::uint32_t>(i);
    put(kPointerWords + 4u * static_cast<std::uint32_t>(i), table);
    // The stored address is odd because bit 0 marks Thumb code; entry_at() expects that bit
    // cleared and refuses odd addresses.
    for (int k = 0; k < kEntries; ++k) put(table + 4u * static_cast<std::uint32_t>(k), routine_address(i, k) | 1u);
  }
  for (std::uint32_t a = kRoutineArea; a < kRoutineAreaEnd; a += 2) {
    // The instruction is the halfword 0x4770, stored low byte first.
    bytes[a - memory_map::kRomBase] = 0x70;  // bx lr
    bytes[a - memory_map::kRomBase + 1] = 0x47;
  }
  return bytes;
}

std::optional<Entry> entry_at(std::uint32_t address) {
  if (address < kRoutineArea || address >= kRoutineAreaEnd || (address & 1) != 0) return std::nullopt;
  // One halfword per routine makes half the offset a running index over all tables: offset 2 *
  // kEntries + 2 is table 1, entry 1 when a table has more than one entry.
  const int index = static_cast<int>((address - kRoutineArea) / 2);
  return Entry{index / kEntries, index % kEntries};
}

std::optional<Routine> routine(Entry e) {
  if (e.table == kClockSystemTable && e.entry == kConfigureSignalEntry) return Routine::kConfigureSignal;
  if (e.table == kClockSystemTable && e.entry == kSetDcoTargetEntry) return Routine::kSetDcoTarget;
  if (e.table == kPreludeTable && e.entry == kPreludeCallEntry) return Routine::kPreludeCall;
  // A valid slot without a modelled routine, unlike an address that entry_at() rejects.
  return std::nullopt;
}

std::string_view name(Routine r) {
  switch (r) {
    case Routine::kConfigureSignal: return "CS_configureSignal";
    case Routine::kSetDcoTarget: return "CS_setDcoTarget";
    case Routine::kPreludeCall: return "ROM_preludeCall";
  }
  return "?";
}

}  // namespace sim::rom
