#pragma once
// The board's memories in the core: flash and ROM (read-only to the core) and SRAM mapped, the ROM
// routines' code and the image's segments written into them.
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"

namespace sim {

// How SRAM takes stores: trapped into the core's own hook (Cpu::map_trapped_ram), the simulator's
// way, or through the engine's plain RAM path, as the bench's engine floor maps it.
enum class SramStores { kTrapped, kEngine };

// Throws std::runtime_error when the engine cannot map them.
void load_memories(Cpu& cpu, const ElfImage& image, SramStores sram = SramStores::kTrapped);

}  // namespace sim
