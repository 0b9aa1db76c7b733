/*
 * Lays out flash, ROM and SRAM in the CPU and then fills them. The mapping comes first because the
 * ROM image and the segments, each written at its load address, need memory to land in.
 */
#include "sim/machine/board_memory.h"

#include "sim/machine/memory_map.h"
#include "sim/machine/rom.h"

namespace sim {

namespace mm = memory_map;

void load_memories(Cpu& cpu, const ElfImage& image, SramStores sram) {
  cpu.map_memory(mm::kFlashBase, mm::kFlashSize, false, true, "flash");
  cpu.map_memory(mm::kRomBase, mm::kRomSize, false, true, "ROM");
  if (sram == SramStores::kTrapped)
    cpu.map_trapped_ram(mm::kSramBase, mm::kSramSize, "SRAM");
  else
    cpu.map_memory(mm::kSramBase, mm::kSramSize, true, true, "SRAM");
  cpu.write(mm::kRomBase, rom::image());
  for (const auto& s : image.segments()) cpu.write(s.load_address, s.bytes);
}

}  // namespace sim
