#pragma once
// The one frame routine behind both 24-channel links, over the pins and three settings.
#include "link/return_after_pulse.h"
#include "link/shift_frame.h"
#include "platform/delay.h"

namespace twenty_four_channel {

inline constexpr int kChannelsPerDriver = 24;
inline constexpr int kBitsPerChannel = 12;

struct LinkSettings {
  int drivers;                    // chain length
  bool clock_low_after_last_bit;  // drive the shift clock low before the latch sequence
  bool blank_around_latch;        // blank high, latch pulse, 3 cycles, blank low
};

// The frame is 288 bits per driver (shift_frame.h), then the latch sequence of the settings.
template <typename DataLine, typename ShiftClockLine, typename LatchLine, typename BlankLine,
          LinkSettings kSettings>
[[gnu::always_inline]] inline void send_frame(const int* temp) {
  static_assert(kSettings.drivers >= 1, "a chain has at least one driver");
  static_assert(LatchLine::port != BlankLine::port || LatchLine::mask != BlankLine::mask,
                "latch and blank must be different pins");
  shift_frame<DataLine, ShiftClockLine, kSettings.drivers * kChannelsPerDriver, kBitsPerChannel>(
      temp);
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
  return_after_pulse();
}

}  // namespace twenty_four_channel
