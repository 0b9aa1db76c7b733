/*
 * Checks that LED_Set touches three of the 48 GSdata elements: for LED n they are n, n + 16 and n
 * + 32, holding red, green and blue.
 */
#include <gtest/gtest.h>

#include <vector>

#include "leds/planar_leds.h"

namespace {

TEST(PlanarLeds, LedSetWritesOneElementPerColourPlane) {
  const struct {
    int led;
    int red, green, blue;  // expected element indices
  } cases[] = {{0, 0, 16, 32}, {15, 15, 31, 47}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.led);
    // No case writes -7, so a stray write to any other element shows up as a mismatch.
    for (int& v : GSdata) v = -7;
    LED_Set(c.led, 1, 2, 4096);  // stored unchanged: nothing masks or clamps
    for (int i = 0; i < 48; ++i) {
      const int expected = i == c.red ? 1 : i == c.green ? 2 : i == c.blue ? 4096 : -7;
      EXPECT_EQ(GSdata[i], expected) << "element " << i;
    }
  }
}

}  // namespace
