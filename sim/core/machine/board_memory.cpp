#include "sim/machine/board_memory.h"

#include "sim/machine/memory_map.h"
#include "sim/machine/rom.h"

namespace sim {

namespace mm = memory_map;

void load_memories(Cpu& cpu, const ElfImage& image) {
  cpu.map_memory(mm::kFlashBase, mm::kFlashSize, false, true, "flash");
  cpu.map_memory(mm::kRomBase, mm::kRomSize, false, true, "ROM");
  cpu.map_memory(mm::kSramBase, mm::kSramSize, true, true, "SRAM");
  cpu.write(mm::kRomBase, rom::image());
  for (const auto& s : image.segments()) cpu.write(s.load_address, s.bytes);
}

}  // namespace sim
