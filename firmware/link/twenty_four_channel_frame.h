#pragma once
// The one frame routine behind both 24-channel links, over the pins and three settings.
#include "platform/delay.h"

namespace twenty_four_channel {

inline constexpr int kChannelsPerDriver = 24;
inline constexpr int kBitsPerChannel = 12;
inline constexpr int kBitsPerDriver = kChannelsPerDriver * kBitsPerChannel;

struct LinkSettings {
  int drivers;                    // chain length
  bool clock_low_after_last_bit;  // drive the shift clock low before the latch sequence
  bool blank_around_latch;        // blank high, latch pulse, 3 cycles, blank low
};

// Per bit: data level first (the clock is still high from the previous bit, or at rest), then the
// clock's low phase of one pin operation plus 6 cycles, then the rising edge on which the drivers
// take the bit. Quotient and remainder come afresh from k each bit.
template <typename DataLine, typename ShiftClockLine, typename LatchLine, typename BlankLine,
          LinkSettings kSettings>
[[gnu::always_inline]] inline void send_frame(const int* temp) {
  static_assert(kSettings.drivers >= 1, "a chain has at least one driver");
  static_assert(DataLine::port != ShiftClockLine::port || DataLine::mask != ShiftClockLine::mask,
                "data and shift clock must be different pins");
  static_assert(LatchLine::port != BlankLine::port || LatchLine::mask != BlankLine::mask,
                "latch and blank must be different pins");
  int k, temp1, temp2;
  k = kSettings.drivers * kBitsPerDriver - 1;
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
  if constexpr (kSettings.clock_low_after_last_bit) ShiftClockLine::low();
  // The latch pulse moves each driver's shift register into its outputs. With blanking, the
  // outputs are off around it and the blank line's falling edge starts a fresh PWM cycle.
  if constexpr (kSettings.blank_around_latch) BlankLine::high();
  LatchLine::high();
  __delay_cycles(6);
  LatchLine::low();
  if constexpr (kSettings.blank_around_latch) {
    __delay_cycles(3);
    BlankLine::low();
  }
}

}  // namespace twenty_four_channel
