#pragma once
// Board set-up of duo-effects: clocks as on the trio board (MCLK 12 MHz); the four link lines as
// outputs, data, shift clock and latch driven low, the blank line left at its reset level.
#include "board/clock_setup.h"
#include "board/twenty_four_channel_pins.h"
#include "platform/gpio.h"
#include "platform/rom.h"

namespace duo_board {

inline void configure_clocks() {
  ROM_preludeCall();
  configure_clock_signals(clock_codes::kDivideBy2);
}

inline void set_up_pins() {
  using namespace twenty_four_channel_pins;
  GPIO_setAsOutputPin(6, DataLine::mask | ShiftClockLine::mask);
  GPIO_setAsOutputPin(5, BlankLine::mask | LatchLine::mask);
  GPIO_setOutputLowOnPin(6, DataLine::mask | ShiftClockLine::mask);
  GPIO_setOutputLowOnPin(5, LatchLine::mask);
}

}  // namespace duo_board
