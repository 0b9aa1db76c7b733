/*
 * Turns the raw facts of a fault (kind, address, size, exception number, stack pointer) into one
 * line of text. The functions share no state; a failed fetch is worded with the help of
 * return_address, which asks the image to describe the caller.
 */
#include "sim/text/fault_causes.h"

#include "sim/text/hex_text.h"

namespace sim {

std::string return_address(std::uint32_t lr, const ElfImage& image) {
  // Bit 0 of LR marks Thumb state and is not part of the address: 0x08000101 is printed as it is
  // but looked up as 0x08000100.
  return "return address " + hex_word(lr) + ", " + image.describe(lr & ~1u);
}

std::string access_fault_cause(AccessFault fault, std::uint32_t address, unsigned size,
                               std::uint32_t lr, const ElfImage& image) {
  // Stays in place for kOther.
  const char* what = "access to unmapped memory";
  switch (fault) {
    case AccessFault::kReadUnmapped:
      what = "read from unmapped memory";
      break;
    case AccessFault::kWriteUnmapped:
      what = "write to unmapped memory";
      break;
    case AccessFault::kFetchUnmapped:
      what = "instruction fetch from unmapped memory";
      break;
    case AccessFault::kWriteProtected:
      what = "write to read-only memory";
      break;
    case AccessFault::kFetchProtected:
      what = "instruction fetch from execute-never memory";
      break;
    case AccessFault::kOther:
      break;
  }
  const std::string where = std::string(what) + " at " + hex_word(address);
  // For a fetch the bad address is the jump's target, so LR is the better hint at where it came
  // from.
  if (is_fetch(fault)) return where + " (" + return_address(lr, image) + ")";
  return where + " (" + std::to_string(size) + " bytes)";
}

std::string exception_cause(std::uint32_t number) {
  // These are not Cortex-M vector numbers, where SVCall is 11.
  const char* what = number == 2   ? "SVC with no handler"
                     : number == 7 ? "breakpoint instruction"
                                   : "processor exception";
  return std::string(what) + " (exception " + std::to_string(number) + ")";
}

std::string stack_overflow_cause(std::uint32_t sp, std::uint32_t bottom, std::uint32_t top) {
  // Needs sp below bottom, as the difference is unsigned: bottom 0x20000400 and SP 0x200003F0 give
  // 16 bytes.
  return "stack overflow: SP " + hex_word(sp) + ", " + std::to_string(bottom - sp) + " bytes below the stack region (" +
         hex_word(bottom) + " to " + hex_word(top) + ")";
}

}  // namespace sim
