/*
 * Stores each LED's colours in three neighbouring channels and can send an all-dark frame.
 */
#include "leds/interleaved_leds.h"

#include "link/twenty_four_channel_link.h"

namespace {
constexpr int kColours = 3;  // red, green, blue
}  // namespace

int GSdata[kChannelCount];

void LED_Set(int Num, int GS_Red, int GS_Green, int GS_Blue) {
  // LED 15 fills elements 45 to 47, the end of the buffer.
  GSdata[kColours * Num] = GS_Red;
  GSdata[kColours * Num + 1] = GS_Green;
  GSdata[kColours * Num + 2] = GS_Blue;
}

void Ini_Dark() {
  int i;
  for (i = 0; i < kLedCount; i++) LED_Set(i, 0, 0, 0);
  SendData(GSdata);
}
