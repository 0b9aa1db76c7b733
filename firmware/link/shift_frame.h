#pragma once
// The bit loop of every link: a whole frame, highest channel first and most significant bit first,
// one bit per rising edge of the shift clock. Only the low kBitsPerChannel bits of a value go out.
//
// Per bit, from k:
//   temp1 = 1 << (k mod n); temp2 = temp[k div n] & temp1   (n = kBitsPerChannel, signed division)
//   data line high if temp1 == temp2, else low
//   shift clock low; __delay_cycles(6); shift clock high    (the drivers take the bit)
//   k--
// The data level is set while the clock is still high from the previous bit (or at rest); the
// clock's low phase lasts one pin operation plus 6 cycles. Quotient and remainder come afresh from k
// for every bit, from two SDIV instructions.
//
// The work per bit is part of the show's timing, so on the target the loop is written in assembly,
// statement for statement, and the compiler has nothing to reshape. From one rising edge to the
// next it executes 62 instructions when the bit is 1 and 63 when it is 0:
//   the loop's own work  20 (21 for a 0-bit: its branch skips the 1-bit's call)
//   three pin-operation calls, 12 each (BL and the 11 instructions of the operation)
//   the 6 NOPs of the wait
// The host build runs the same statements in C++ on the recording backend.
#include <cstdint>

#include "platform/delay.h"
#include "platform/gpio.h"

namespace link_detail {
inline constexpr std::uint32_t kClockLowWait = 6;

template <typename Value>
constexpr bool kByteValues = sizeof(Value) == 1;
}  // namespace link_detail

template <typename DataLine, typename ShiftClockLine, int kChannels, int kBitsPerChannel,
          typename Value>
[[gnu::always_inline]] inline void shift_frame(const Value* temp) {
  static_assert(DataLine::port != ShiftClockLine::port || DataLine::mask != ShiftClockLine::mask,
                "data and shift clock must be different pins");
  static_assert(sizeof(Value) == 1 || sizeof(Value) == 4, "byte or word values");
#if defined(__arm__)
  // The locals are the loop's operands, each in its own register, so that the debug information
  // places them there and a debugger shows them inside the loop: k in r4; temp1 in r2 and temp2 in
  // r3, which hold the bit's values from the mask arithmetic until the data call (the pin operation
  // uses both as scratch). r5 is temp inside the loop, r6 n.
  //
  // The buffer pointer comes in r7, a register the calls before the loop preserve: left free, the
  // compiler would keep it in one of the loop's registers and save fewer registers on entry, which
  // would move the link's timing outside the loop.
  register int k asm("r4");
  register int temp1 asm("r2");
  register int temp2 asm("r3");
  register const Value* values asm("r7") = temp;
  asm volatile(
      "mov    r5, %[temp]\n\t"
      "movw   %[k], #%c[last_bit]\n\t"  // k = frame bits - 1
      "movs   r6, #%c[bits]\n"
      "1:\n\t"
      "cmp    %[k], #0\n\t"  // while (k >= 0)
      "blt    4f\n\t"
      "sdiv   %[temp2], %[k], r6\n\t"  // k mod n = k - (k div n) * n
      "mul    %[temp2], %[temp2], r6\n\t"
      "sub    %[temp2], %[k], %[temp2]\n\t"
      "movs   %[temp1], #1\n\t"  // temp1 = 1 << (k mod n)
      "lsls   %[temp1], %[temp1], %[temp2]\n\t"
      "sdiv   %[temp2], %[k], r6\n\t"  // temp2 = temp[k div n] & temp1
      ".if %c[byte_values]\n\t"
      "ldrb   %[temp2], [r5, %[temp2]]\n\t"
      ".else\n\t"
      "ldr    %[temp2], [r5, %[temp2], lsl #2]\n\t"
      ".endif\n\t"
      "ands   %[temp2], %[temp2], %[temp1]\n\t"
      "cmp    %[temp1], %[temp2]\n\t"  // if (temp1 == temp2)
      "beq    2f\n\t"
      "movs   r0, #%c[data_port]\n\t"  // else data line low
      "movs   r1, #%c[data_mask]\n\t"
      "bl     GPIO_setOutputLowOnPin\n\t"
      "b      3f\n"
      "2:\n\t"
      "movs   r0, #%c[data_port]\n\t"  // data line high
      "movs   r1, #%c[data_mask]\n\t"
      "bl     GPIO_setOutputHighOnPin\n"
      "3:\n\t"
      "movs   r0, #%c[clock_port]\n\t"  // shift clock low
      "movs   r1, #%c[clock_mask]\n\t"
      "bl     GPIO_setOutputLowOnPin\n\t"
      ".rept  %c[wait]\n\t"  // __delay_cycles(6)
      "nop\n\t"
      ".endr\n\t"
      "movs   r0, #%c[clock_port]\n\t"  // shift clock high: the rising edge
      "movs   r1, #%c[clock_mask]\n\t"
      "bl     GPIO_setOutputHighOnPin\n\t"
      "subs   %[k], %[k], #1\n\t"  // k--
      "b      1b\n"
      "4:"
      : [k] "=&r"(k), [temp1] "=&r"(temp1), [temp2] "=&r"(temp2)
      : [temp] "r"(values), [last_bit] "i"(kChannels * kBitsPerChannel - 1),
        [bits] "i"(kBitsPerChannel), [byte_values] "i"(link_detail::kByteValues<Value>),
        [data_port] "i"(DataLine::port), [data_mask] "i"(DataLine::mask),
        [clock_port] "i"(ShiftClockLine::port), [clock_mask] "i"(ShiftClockLine::mask),
        [wait] "i"(link_detail::kClockLowWait)
      : "r0", "r1", "r5", "r6", "r12", "lr", "cc", "memory");
#else
  int k, temp1, temp2;
  k = kChannels * kBitsPerChannel - 1;
  while (k >= 0) {
    temp1 = 1 << (k % kBitsPerChannel);
    temp2 = temp[k / kBitsPerChannel] & temp1;
    if (temp1 == temp2) {
      DataLine::high();
    } else {
      DataLine::low();
    }
    ShiftClockLine::low();
    __delay_cycles(link_detail::kClockLowWait);
    ShiftClockLine::high();
    k--;
  }
#endif
}
