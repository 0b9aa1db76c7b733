#pragma once
// The board's memories in the core: flash and ROM (read-only to the core) and SRAM mapped, the ROM
// routines' code and the image's segments written into them.
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"

namespace sim {

// Throws std::runtime_error when the engine cannot map them.
void load_memories(Cpu& cpu, const ElfImage& image);

}  // namespace sim
