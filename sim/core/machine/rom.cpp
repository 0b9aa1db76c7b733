/*
 * Builds the bytes of a simulated ROM and carries out calls into it. image() lays down pointer
 * words, the tables they point to and stub routines that only return. call() maps the called
 * address back through entry_at() and routine(), logs it and applies its effect to the clock
 * system page, so the work happens here and not in ROM code.
 */
#include "sim/machine/rom.h"

#include <cstdio>
#include <cstring>

#include "sim/text/hex_text.h"
#include "sim/machine/memory_map.h"

namespace sim::rom {

std::vector<std::uint8_t> image() {
  std::vector<std::uint8_t> bytes(memory_map::kRomSize, 0);
  auto put = [&](std::uint32_t address, std::uint32_t word) {
    std::memcpy(bytes.data() + (address - memory_map::kRomBase), &word, 4);
  };
  // A caller follows two links: pointer word i gives table i, whose word k gives the routine.
  // Table 2 starts at kTableArea + 0x200 and its pointer sits at kPointerWords + 8.
  for (int i = 0; i < kTables; ++i) {
    const std::uint32_t table = kTableArea + 0x100u * static_cast<std::uint32_t>(i);
    put(kPointerWords + 4u * static_cast<std::uint32_t>(i), table);
    // Bit 0 selects Thumb state when the address is branched to through a register; the routine
    // itself starts at the even address.
    for (int k = 0; k < kEntries; ++k) put(table + 4u * static_cast<std::uint32_t>(k), routine_address(i, k) | 1u);
  }
  for (std::uint32_t a = kRoutineArea; a < kRoutineAreaEnd; a += 2) {
    bytes[a - memory_map::kRomBase] = 0x70;  // bx lr
    bytes[a - memory_map::kRomBase + 1] = 0x47;
  }
  return bytes;
}

std::optional<Entry> entry_at(std::uint32_t address) {
  if (address < kRoutineArea || address >= kRoutineAreaEnd || (address & 1) != 0) return std::nullopt;
  // Stubs are two bytes apart and numbered table by table: offset 2 * kEntries gives index
  // kEntries, so table 1, entry 0.
  const int index = static_cast<int>((address - kRoutineArea) / 2);
  return Entry{index / kEntries, index % kEntries};
}

std::optional<Routine> routine(Entry e) {
  if (e.table == kClockSystemTable && e.entry == kConfigureSignalEntry) return Routine::kConfigureSignal;
  if (e.table == kClockSystemTable && e.entry == kSetDcoTargetEntry) return Routine::kSetDcoTarget;
  if (e.table == kPreludeTable && e.entry == kPreludeCallEntry) return Routine::kPreludeCall;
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

CallEffect call(std::uint32_t address, const std::array<std::uint32_t, 3>& args,
                SystemPeripherals& system, std::uint64_t cycle) {
  const auto entry = entry_at(address);
  // An address outside the routine area, or an odd one, has no effect and is not reported as an
  // unknown entry.
  if (!entry) return {};
  const auto r = routine(*entry);
  if (!r) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "unknown ROM entry: table %d (pointer word %s), entry %d",
                  entry->table,
                  hex_word(kPointerWords + 4u * static_cast<std::uint32_t>(entry->table)).c_str(),
                  entry->entry);
    return {false, std::string(msg)};
  }
  system.log.rom_call(cycle, address, std::string(name(*r)), args);
  switch (*r) {
    case Routine::kConfigureSignal:
      return {system.page<ClockSystem>().configure_signal(args[0], args[1], args[2]), {}};
    case Routine::kSetDcoTarget:
      return {system.page<ClockSystem>().set_dco_target(args[0]), {}};
    case Routine::kPreludeCall:
      break;  // returns; the watchdog stays as SystemInit left it
  }
  return {};
}

}  // namespace sim::rom
