// The vector table: 57 words at address 0. Slot 0 is the initial stack pointer, slot 1 the reset
// entry; every other exception and all 41 device interrupts lead to Default_Handler; reserved slots
// hold 0.
#include <cstdint>

#include "startup/handlers.h"

extern "C" std::uint32_t __STACK_END;

namespace {
using Handler = void (*)();
constexpr int kDeviceInterrupts = 41;
}  // namespace

struct VectorTable {
  const void* initial_stack_pointer;
  Handler reset;
  Handler core_exceptions[14];  // slots 2 to 15
  Handler device_interrupts[kDeviceInterrupts];
};
static_assert(sizeof(VectorTable) == 57 * 4);

extern "C" [[gnu::section(".vectors"), gnu::used]] const VectorTable interruptVectors = {
    &__STACK_END,
    Reset_Handler,
    {
        Default_Handler,  // 2  NMI
        Default_Handler,  // 3  hard fault
        Default_Handler,  // 4  memory-management fault
        Default_Handler,  // 5  bus fault
        Default_Handler,  // 6  usage fault
        nullptr,          // 7  reserved
        nullptr,          // 8  reserved
        nullptr,          // 9  reserved
        nullptr,          // 10 reserved
        Default_Handler,  // 11 SVCall
        Default_Handler,  // 12 debug monitor
        nullptr,          // 13 reserved
        Default_Handler,  // 14 PendSV
        Default_Handler,  // 15 SysTick
    },
    {
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler, Default_Handler, Default_Handler, Default_Handler, Default_Handler,
        Default_Handler,
    },
};
