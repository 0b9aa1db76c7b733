// The brightness curve as linked into the image under test.
#include <gtest/gtest.h>

#include "leds/color2pwm.h"
#include "show_reference.h"

namespace {

TEST(BrightnessCurve, EveryEntryFollowsTheRule) {
  // The loop bound is this same constant, so without the check a smaller table would pass with
  // fewer entries compared.
  ASSERT_EQ(kBrightnessLevels, 256);
  for (int n = 0; n < kBrightnessLevels; ++n) EXPECT_EQ(color2pwm[n], show_reference::curve(n)) << n;
}

// Literal values hold the table without going through show_reference::curve. The last two entries
// leave the curve: 4006, 4010, 4015 rise by 4 and 5, where levels 249 to 253 rise by about 44
// each.
TEST(BrightnessCurve, SampleValuesAndFixedEntries) {
  const struct {
    int level, value;
  } samples[] = {
      {0, 0},     {1, 1},     {5, 1},     {6, 2},     {11, 3},    {12, 4},    {17, 5},
      {18, 6},    {31, 12},   {32, 13},   {33, 14},   {34, 15},   {64, 85},   {96, 266},
      {128, 594}, {160, 1110}, {192, 1850}, {224, 2849}, {239, 3416}, {249, 3831}, {253, 4006},
      {254, 4010}, {255, 4015},
  };
  for (const auto& s : samples) EXPECT_EQ(color2pwm[s.level], s.value) << "level " << s.level;
}

TEST(BrightnessCurve, NeverFallsRisesStrictlyFromLevel31AndStaysBelowFullScale) {
  for (int n = 1; n < kBrightnessLevels; ++n) {
    EXPECT_GE(color2pwm[n], color2pwm[n - 1]) << n;
    // Low levels repeat values (levels 1 and 5 both give 1), so a strict rise is required only
    // from the step 31 to 32, which goes from 12 to 13.
    if (n > 31) {
      EXPECT_GT(color2pwm[n], color2pwm[n - 1]) << n;
    }
    EXPECT_LE(color2pwm[n], 4015) << n;
  }
}

}  // namespace
