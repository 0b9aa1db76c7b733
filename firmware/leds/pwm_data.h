#pragma once
// Channel buffer of single-breath's one 24-channel driver: element n drives output n; LED n (0 to
// 7) owns red 3n, green 3n + 1 and blue 3n + 2. All zero at start; sent with sentdata.
inline constexpr int kPwmChannelCount = 24;

extern int PWMdata[kPwmChannelCount];
