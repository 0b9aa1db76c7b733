#pragma once
// The bit loop of every link: a whole frame, highest channel first and most significant bit first,
// one bit per rising edge of the shift clock. Only the low kBitsPerChannel bits of a value go out.
//
// Per bit: the data level is set while the clock is still high from the previous bit (or at rest),
// then the clock's low phase lasts one pin operation plus 6 cycles, then the rising edge on which the
// drivers take the bit. Quotient and remainder come afresh from k for every bit.
#include "platform/delay.h"

template <typename DataLine, typename ShiftClockLine, int kChannels, int kBitsPerChannel,
          typename Value>
[[gnu::always_inline]] inline void shift_frame(const Value* temp) {
  static_assert(DataLine::port != ShiftClockLine::port || DataLine::mask != ShiftClockLine::mask,
                "data and shift clock must be different pins");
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
    __delay_cycles(6);
    ShiftClockLine::high();
    k--;
  }
}
