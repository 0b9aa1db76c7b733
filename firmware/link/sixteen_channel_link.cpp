#include "link/sixteen_channel_link.h"

#include "board/trio_pins.h"
#include "link/return_after_pulse.h"
#include "link/shift_frame.h"
#include "platform/delay.h"

using namespace trio_pins;

namespace {

constexpr int kChannels = 48;
constexpr int kDotCorrectionBits = 6;
constexpr int kGrayscaleBits = 12;

// After the last bit: clock low, then the latch pulse that moves the shift registers into the dot
// correction (mode line high) or grayscale (mode line low) registers.
[[gnu::always_inline]] inline void latch_frame() {
  ShiftClockLine::low();
  LatchLine::high();
  __delay_cycles(6);
  LatchLine::low();
  __delay_cycles(15);
}

}  // namespace

void SendDCData(const unsigned char* temp) {
  ModeLine::high();
  shift_frame<DataLine, ShiftClockLine, kChannels, kDotCorrectionBits>(temp);
  latch_frame();
}

void SendGSData(const int* temp) {
  ModeLine::low();
  shift_frame<DataLine, ShiftClockLine, kChannels, kGrayscaleBits>(temp);
  latch_frame();
  // The extra pulse shifts bit 0 of channel 0 in once more; the blank pulse's falling edge starts a
  // fresh PWM cycle with the new values.
  ShiftClockLine::high();
  __delay_cycles(6);
  ShiftClockLine::low();
  BlankLine::high();
  __delay_cycles(3);
  BlankLine::low();
  return_after_pulse();
}
