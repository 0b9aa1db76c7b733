#pragma once
// Chasing effects: a pattern of 16 colours moves along the 16 LEDs, one LED per step, for 16 steps,
// with a pause after every frame. At step s slot k of the pattern is shown on LED (s + k) mod 16, so
// every frame writes every LED. Each call starts at step 0.
//
// Red, Green, Blue, Custom: two groups of three LEDs brightening towards their leading end, eight
// LEDs apart (Custom: yellow and orange groups on a blue 2000 background).
// Wait: a white gradient from the brightness curve spanning all 16 LEDs.
extern "C" {
void ChasingEffect_Red();
void ChasingEffect_Green();
void ChasingEffect_Blue();
void ChasingEffect_Custom();
void ChasingEffect_Wait();
}
