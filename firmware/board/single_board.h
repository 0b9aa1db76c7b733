#pragma once
// Board set-up of single-breath: MCLK 24 MHz (24 MHz oscillator undivided), the DCO asked for
// 8.33 MHz; P4.2 and P4.3 in their primary function, the four link lines as outputs and only the
// blank line driven low.
#include "board/clock_setup.h"
#include "board/pin.h"
#include "board/twenty_four_channel_pins.h"
#include "platform/gpio.h"
#include "platform/rom.h"

namespace single_board {

inline constexpr std::uint32_t kDcoTargetHz = 8'330'000;
// Primary function: the ACLK and MCLK signals brought out to pins.
using AclkOutput = Pin<4, 2>;
using MclkOutput = Pin<4, 3>;

inline void configure_clocks() {
  ROM_preludeCall();
  CS_setDcoTarget(kDcoTargetHz);
  configure_clock_signals(clock_codes::kDivideBy1);
}

inline void set_up_pins() {
  using namespace twenty_four_channel_pins;
  PortPins<AclkOutput, MclkOutput>::set_as_peripheral_output(kPrimaryFunction);
  PortPins<DataLine, ShiftClockLine>::set_as_output();
  PortPins<BlankLine, LatchLine>::set_as_output();
  PortPins<BlankLine>::low();
}

}  // namespace single_board
