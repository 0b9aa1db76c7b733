#pragma once
// Board set-up of trio-effects and trio-white: MCLK 12 MHz (24 MHz oscillator / 2), ACLK reference
// oscillator / 2, SMCLK DCO / 2, HSMCLK DCO / 4; the five link lines as outputs driven low and the
// grayscale clock on P4.3.
#include "board/clock_setup.h"
#include "board/pin.h"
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
  using DataAndMode = PortPins<DataLine, ModeLine>;
  using Blank = PortPins<BlankLine>;
  using LatchAndShiftClock = PortPins<LatchLine, ShiftClockLine>;
  DataAndMode::set_as_output();
  Blank::set_as_output();
  LatchAndShiftClock::set_as_output();
  DataAndMode::low();
  Blank::low();
  LatchAndShiftClock::low();
  PortPins<GrayscaleClockOutput>::set_as_peripheral_output(kPrimaryFunction);
}

}  // namespace trio_board
