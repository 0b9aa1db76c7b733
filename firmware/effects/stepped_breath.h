#pragma once
// single-breath's light program: one breath of the red channel of all 8 LEDs per call, straight
// from the 12-bit levels (no brightness curve).
//
// 119 ramp frames from 1 up to 4086 in 12 phases whose step grows with the level, each followed by
// a 1,000,000-cycle wait; then red 4095 held 50,000,000 cycles, then dark held 50,000,000 cycles.
// Green and blue stay 0. Ends with the red channels at 0, so every call starts from dark.
//
// Not inlined: the board simulator names the effect playing from this symbol.
extern "C" {
[[gnu::noinline]] void breath_fresh();
}
