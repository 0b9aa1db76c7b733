#pragma once
// Board set-up of duo-effects: clocks as on the trio board (MCLK 12 MHz); the four link lines as
// outputs, data, shift clock and latch driven low, the blank line left at its reset level.
#include "board/clock_setup.h"
#include "board/pin.h"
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
  using DataAndShiftClock = PortPins<DataLine, ShiftClockLine>;
  DataAndShiftClock::set_as_output();
  PortPins<BlankLine, LatchLine>::set_as_output();
  DataAndShiftClock::low();
  PortPins<LatchLine>::low();
}

}  // namespace duo_board
