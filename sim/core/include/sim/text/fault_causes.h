#pragma once
// The words a fault report gives for what the core ran into.
#include <cstdint>
#include <string>

#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"

namespace sim {

inline bool is_fetch(AccessFault f) {
  return f == AccessFault::kFetchUnmapped || f == AccessFault::kFetchProtected;
}
inline bool is_store(AccessFault f) {
  return f == AccessFault::kWriteUnmapped || f == AccessFault::kWriteProtected;
}

// "return address LR, SYMBOL": where the code that went astray was called from.
std::string return_address(std::uint32_t lr, const ElfImage& image);
// A faulting access of `size` bytes at `address`; fetches name the return address instead.
std::string access_fault_cause(AccessFault fault, std::uint32_t address, unsigned size,
                               std::uint32_t lr, const ElfImage& image);
// An exception the board has no handler for.
std::string exception_cause(std::uint32_t number);
// SP at `sp`, below the stack region from `bottom` up to `top`.
std::string stack_overflow_cause(std::uint32_t sp, std::uint32_t bottom, std::uint32_t top);

}  // namespace sim
