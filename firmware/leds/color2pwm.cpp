#include "leds/color2pwm.h"

#include "leds/constexpr_math.h"

namespace {

// Levels 1 to 33 sit above the curve, which gives 0 for levels 1 to 10; they join it at level 34.
constexpr int kLowEnd[] = {1, 1, 1, 1, 1, 2, 2,  2,  3,  3,  3,  4,  4,  4,  5,  5, 5,
                           6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 14};
constexpr int kLowEndLevels = sizeof kLowEnd / sizeof kLowEnd[0];
static_assert(kLowEndLevels == 33);

constexpr int curve_entry(int n) {
  if (n >= 1 && n <= kLowEndLevels) return kLowEnd[n - 1];
  if (n == 254) return 4010;  // the curve gives 4050
  if (n == 255) return 4015;  // the curve gives 4095
  // Rounded to nearest, halves up; the value is never negative, so truncation is floor.
  // NOLINTNEXTLINE(bugprone-incorrect-roundings): std::lround is not constexpr.
  return static_cast<int>(4095 * constexpr_math::pow(n / 255.0, 2.8) + 0.5);
}

}  // namespace

#define CURVE_ROW(base)                                                             \
  curve_entry((base) + 0), curve_entry((base) + 1), curve_entry((base) + 2),        \
      curve_entry((base) + 3), curve_entry((base) + 4), curve_entry((base) + 5),    \
      curve_entry((base) + 6), curve_entry((base) + 7), curve_entry((base) + 8),    \
      curve_entry((base) + 9), curve_entry((base) + 10), curve_entry((base) + 11),  \
      curve_entry((base) + 12), curve_entry((base) + 13), curve_entry((base) + 14), \
      curve_entry((base) + 15)

constexpr int color2pwm[kBrightnessLevels] = {
    CURVE_ROW(0),   CURVE_ROW(16),  CURVE_ROW(32),  CURVE_ROW(48),  CURVE_ROW(64),  CURVE_ROW(80),
    CURVE_ROW(96),  CURVE_ROW(112), CURVE_ROW(128), CURVE_ROW(144), CURVE_ROW(160), CURVE_ROW(176),
    CURVE_ROW(192), CURVE_ROW(208), CURVE_ROW(224), CURVE_ROW(240),
};

#undef CURVE_ROW

static_assert(color2pwm[0] == 0);
static_assert(color2pwm[1] == 1 && color2pwm[5] == 1 && color2pwm[6] == 2);
static_assert(color2pwm[33] == 14 && color2pwm[34] == 15);
static_assert(color2pwm[64] == 85 && color2pwm[96] == 266 && color2pwm[128] == 594);
static_assert(color2pwm[160] == 1110 && color2pwm[192] == 1850 && color2pwm[224] == 2849);
static_assert(color2pwm[239] == 3416 && color2pwm[249] == 3831 && color2pwm[253] == 4006);
static_assert(color2pwm[254] == 4010 && color2pwm[255] == 4015);
