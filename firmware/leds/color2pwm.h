#pragma once
// The brightness curve: grayscale value (0 to 4015) of each brightness level 0 to 255. A power curve
// with exponent 2.8 scaled to 4095, with a lifted low end (levels 1 to 33) and a flattened top
// (levels 254 and 255). Read-only; the effects read it by plain indexing.
inline constexpr int kBrightnessLevels = 256;

extern const int color2pwm[kBrightnessLevels];
