// The reset path:
//   1. The core loads SP from slot 0 of the vector table and enters Reset_Handler.
//   2. Reset_Handler calls SystemInit, then branches (not calls) to runtime_start.
//   3. runtime_start sets the FPU access bits once more and the stack pointer to __STACK_END
//      (aligned down to 8); runtime_init_memory copies .data from flash and zero-fills .bss; then
//      main is called with no arguments (r0 = argc = 0, r1 = argv = null).
//   4. If main returns, the CPU stays in exit_loop, a branch to itself. Pins keep their levels.
//
// @warning Nothing here may touch a global before step 3 has filled them; there are no static
// constructors to run (the firmware has none).
#include <cstdint>

#include "platform_backend/registers.h"
#include "startup/handlers.h"

extern "C" {
extern std::uint32_t __data_start;
extern std::uint32_t __data_end;
extern const std::uint32_t __data_load;
extern std::uint32_t __bss_start;
extern std::uint32_t __bss_end;
extern std::uint32_t __STACK_END;

[[noreturn]] void exit_loop();
[[gnu::used]] void runtime_init_memory();
}

// The reset path's functions are nobody's callees: `.cfi_undefined lr` tells a debugger that the
// stack ends there, so a backtrace stops at them instead of unwinding through a stale LR.
extern "C" [[gnu::naked]] void Reset_Handler() {
  asm volatile(
      ".cfi_undefined lr\n\t"
      "bl SystemInit\n\t"
      "b runtime_start");
}

extern "C" [[gnu::naked]] void Default_Handler() { asm volatile(".cfi_undefined lr\n\t1: b 1b"); }

extern "C" [[gnu::naked]] void exit_loop() { asm volatile(".cfi_undefined lr\n\t1: b 1b"); }

extern "C" [[gnu::naked]] void runtime_start() {
  asm volatile(
      ".cfi_undefined lr\n\t"
      "ldr r0, =%c[cpacr]\n\t"
      "ldr r1, [r0]\n\t"
      "orr r1, r1, #%c[fpu]\n\t"
      "str r1, [r0]\n\t"
      "ldr r0, =__STACK_END\n\t"
      "bic r0, r0, #7\n\t"
      "mov sp, r0\n\t"
      "bl runtime_init_memory\n\t"
      "movs r0, #0\n\t"
      "movs r1, #0\n\t"
      "bl main\n\t"
      "b exit_loop\n\t"
      ".ltorg"
      :
      : [cpacr] "i"(reg::kScbCpacr), [fpu] "i"(reg::kCpacrFpuFullAccess));
}

extern "C" void runtime_init_memory() {
  const std::uint32_t* from = &__data_load;
  for (std::uint32_t* to = &__data_start; to < &__data_end;) *to++ = *from++;
  for (std::uint32_t* to = &__bss_start; to < &__bss_end;) *to++ = 0;
}
