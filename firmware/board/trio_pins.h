#pragma once
// Pins of the trio board (three 16-channel drivers): trio-effects and trio-white.
#include "board/pin.h"

namespace trio_pins {
using DataLine = Pin<3, 6>;
using ModeLine = Pin<3, 7>;
using ShiftClockLine = Pin<5, 1>;
using LatchLine = Pin<5, 0>;
using BlankLine = Pin<2, 3>;
using GrayscaleClockOutput = Pin<4, 3>;  // primary function: a system clock for the PWM counters
}  // namespace trio_pins
