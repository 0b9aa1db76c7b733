#pragma once
// Planar layout of the trio board: one 16-channel driver per colour, so element n is the red of
// LED n, 16 + n its green and 32 + n its blue.
#include "leds/led_set.h"

// Dot-correction values of the 48 channels, 60 each; sent once after reset.
extern unsigned char DCdata1[kChannelCount];
