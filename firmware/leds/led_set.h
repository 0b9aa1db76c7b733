#pragma once
// The image's channel buffer and LED addressing. Each 16-LED image links one layout: planar
// (planar_leds.cpp: trio-effects, trio-white) or interleaved (duo-effects).
//
// LED_Set stores one LED's grayscale values and sends nothing: they show after the next frame.
// @pre 0 <= Num <= 15; values are stored as given (only their low 12 bits go out).
inline constexpr int kLedCount = 16;
inline constexpr int kChannelCount = 48;

extern int GSdata[kChannelCount];

// Never inlined: every call the effects make is a call, so a breakpoint on LED_Set meets each one.
extern "C" {
[[gnu::noinline]] void LED_Set(int Num, int GS_Red, int GS_Green, int GS_Blue);
}
