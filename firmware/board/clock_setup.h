#pragma once
// The clock signals every image sets up through the ROM table, after ROM_preludeCall (and, in
// single-breath, the DCO target): MCLK from the 24 MHz oscillator with the image's divider, ACLK the
// reference oscillator / 2, SMCLK DCO / 2, HSMCLK DCO / 4, and the call that names no signal.
#include <cstdint>

#include "board/clock_codes.h"
#include "platform/rom.h"

inline void configure_clock_signals(std::uint32_t mclk_divider) {
  using namespace clock_codes;
  CS_configureSignal(kMclk, kMhz24Oscillator, mclk_divider);
  CS_configureSignal(kAclk, kReferenceOscillator, kDivideBy2);
  CS_configureSignal(kSmclk, kDco, kDivideBy2);
  CS_configureSignal(kHsmclk, kDco, kDivideBy4);
  CS_configureSignal(kUnnamedSignal, kReferenceOscillator, kDivideBy1);
}
