#pragma once
// The stack's high-water mark: the stack region is filled with a pattern before the run, and the
// lowest word no longer holding it is the deepest the stack has reached.
#include <cstdint>
#include <optional>

#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"

namespace sim {

struct StackUse {
  std::uint32_t top;      // initial stack pointer
  std::uint32_t limit;    // lowest address of the stack region
  std::uint32_t lowest;   // lowest address written (top when untouched)
  std::uint32_t used() const { return top - lowest; }
  std::uint32_t size() const { return top - limit; }
};

// Paints the region below the image's initial stack pointer (down to __stack_start, else
// __bss_end, else the start of SRAM) and returns its lowest address.
std::uint32_t paint_stack(Cpu& cpu, const ElfImage& image);
StackUse measure_stack(const Cpu& cpu, std::uint32_t top, std::uint32_t limit);
// The lowest address of the stack region the image's linker script declares (__stack_start, below
// the initial stack pointer); nothing when it declares none. SP below it is a stack overflow.
std::optional<std::uint32_t> stack_bottom(const ElfImage& image);

}  // namespace sim
