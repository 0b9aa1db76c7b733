/*
 * Holds grayscale and dot-correction values in three blocks of 16, one block per colour.
 */
#include "leds/planar_leds.h"

int GSdata[kChannelCount];

unsigned char DCdata1[kChannelCount] = {
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60,  // red
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60,  // green
    60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60,  // blue
};

void LED_Set(int Num, int GS_Red, int GS_Green, int GS_Blue) {
  // LED 5, for example, uses elements 5, 21 and 37.
  GSdata[Num] = GS_Red;
  GSdata[kLedCount + Num] = GS_Green;
  GSdata[2 * kLedCount + Num] = GS_Blue;
}
