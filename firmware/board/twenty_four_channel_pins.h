#pragma once
// Pins of the boards with 24-channel drivers: duo-effects (two drivers) and single-breath (one).
#include "board/pin.h"

namespace twenty_four_channel_pins {
using DataLine = Pin<6, 4>;
using ShiftClockLine = Pin<6, 5>;
using LatchLine = Pin<5, 5>;
using BlankLine = Pin<5, 4>;
}  // namespace twenty_four_channel_pins
