#pragma once
// Board set-up of trio-effects and trio-white: MCLK 12 MHz (24 MHz oscillator / 2), ACLK reference
// oscillator / 2, SMCLK DCO / 2, HSMCLK DCO / 4; the five link lines as outputs driven low and the
// grayscale clock on P4.3.
#include "board/clock_setup.h"
#include "board/trio_pins.h"
#include "platform/gpio.h"
#include "platform/rom.h"

namespace trio_board {

inline void configure_clocks() {
  ROM_preludeCall();
  configure_clock_signals(clock_codes::kDivideBy2);
}

inline void set_up_pins() {
  using namespace trio_pins;
  GPIO_setAsOutputPin(3, DataLine::mask | ModeLine::mask);
  GPIO_setAsOutputPin(2, BlankLine::mask);
  GPIO_setAsOutputPin(5, LatchLine::mask | ShiftClockLine::mask);
  GPIO_setOutputLowOnPin(3, DataLine::mask | ModeLine::mask);
  GPIO_setOutputLowOnPin(2, BlankLine::mask);
  GPIO_setOutputLowOnPin(5, LatchLine::mask | ShiftClockLine::mask);
  GPIO_setAsPeripheralModuleFunctionOutputPin(4, GrayscaleClockOutput::mask, 1);
}

}  // namespace trio_board
