#pragma once
// Interleaved layout of the duo board: the red, green and blue of LED n are channels 3n, 3n + 1 and
// 3n + 2, so LEDs 0 to 7 sit on the first driver and LEDs 8 to 15 on the second.
#include "leds/led_set.h"

// Sets all 16 LEDs to 0 and sends the frame, even when the buffer is already dark.
extern "C" {
void Ini_Dark();
}
