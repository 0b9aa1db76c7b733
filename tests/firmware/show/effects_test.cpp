// Each breathing and chasing effect of the image under test, against the reference built from the
// effect rules, starting from a buffer that the previous effect left fully lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/breathing.h"
#include "effects/chasing.h"
#include "leds/led_set.h"
#include "show_recording.h"
#include "show_reference.h"

namespace {

using namespace show_reference;

#ifdef DUO_EFFECTS
// The build picks the image; it sets the constant chase pause, the colour-changing breath and the
// chain that record() models.
constexpr const Image& kImage = kDuoEffects;
#else
constexpr const Image& kImage = kTrioEffects;
#endif

// Negative, so it cannot collide with a real LED index.
constexpr int kAllLeds = -1;

// A value the effect description states outright, to hold the reference to it as well.
struct Landmark {
  std::size_t frame;  // 0-based
  int led;            // or kAllLeds
  Rgb colour;
};

// The expected timeline comes from the reference rules; the frame count, brightest value and
// landmarks are literals, so a mistake in the reference shows up too.
struct EffectCase {
  const char* name;
  void (*play)();
  Timeline expected;
  std::size_t frames;
  // Largest single channel value over all frames of the effect, not a sum over colours.
  int brightest;
  std::vector<Landmark> landmarks;
};

// A single-colour breath climbs from level 0 to its peak and back, showing the peak twice: 2 *
// (239 + 1) = 480 frames, or 2 * (249 + 1) = 500 for blue. The peaks are curve values, 3416 at
// level 239 and 3831 at level 249. The chase landmarks fit a pattern moving up one LED per frame:
// LED n in frame f shows what LED (n - f) mod 16 showed in frame 0, so LED 9 in frame 15 repeats
// the 1338 of LED 10.
std::vector<EffectCase> effect_cases() {
  const Rgb dark{};
  const Rgb red_peak{3416, 0, 0};
  const Rgb white_peak{3416, 3416, 3416};
  const Rgb blue_peak{0, 0, 3831};
  // Shared by the four constant-pattern chases; waiting_chase() takes no pause from the image.
  const std::uint32_t chase_pause = kImage.constant_chase_pause;
  return {
      {"breath_fresh_Red", breath_fresh_Red, single_colour_breath(kRed, 239), 480, 3416,
       {{0, kAllLeds, dark}, {239, kAllLeds, red_peak}, {240, kAllLeds, red_peak},
        {479, kAllLeds, dark}}},
      {"breath_fresh_Green", breath_fresh_Green, single_colour_breath(kGreen, 239), 480, 3416,
       {{240, kAllLeds, {0, 3416, 0}}, {479, kAllLeds, dark}}},
      {"breath_fresh_Blue", breath_fresh_Blue, single_colour_breath(kBlue, 249), 500, 3831,
       {{0, kAllLeds, dark}, {249, kAllLeds, blue_peak}, {250, kAllLeds, blue_peak},
        {499, kAllLeds, dark}}},
      {"breath_fresh_Yellow", breath_fresh_Yellow, single_colour_breath(kYellow, 239), 480, 3416,
       {{239, kAllLeds, {3416, 3416, 0}}}},
      {"breath_fresh_Pink", breath_fresh_Pink, single_colour_breath(kPink, 239), 480, 3416,
       {{239, kAllLeds, {3416, 0, 3416}}}},
      {"breath_fresh_Teal", breath_fresh_Teal, single_colour_breath(kTeal, 239), 480, 3416,
       {{239, kAllLeds, {0, 3416, 3416}}}},
      {"breath_fresh_White", breath_fresh_White, single_colour_breath(kWhite, 239), 480, 3416,
       {{0, kAllLeds, dark}, {239, kAllLeds, white_peak}, {240, kAllLeds, white_peak},
        {479, kAllLeds, dark}}},
      {"breath_fresh_BreathingWithCorlorChanging", breath_fresh_BreathingWithCorlorChanging,
       colour_changing_breath(kImage), 1024, 4015,
       {{0, kAllLeds, {0, 0, 4000}},
        {255, kAllLeds, {0, 4015, 4000}},
        {256, kAllLeds, {0, 4015, 4000}},
        {511, kAllLeds, {0, 0, 4000}},
        {767, kAllLeds, {4015, 0, 4000}},
        {768, kAllLeds, {4015, 0, 4000}},
        {1023, kAllLeds, {0, 0, 4000}}}},
      {"ChasingEffect_Red", ChasingEffect_Red,
       chase(single_colour_chase_pattern(kRed), chase_pause), 16, 1338,
       {{0, 0, {1034, 0, 0}}, {0, 10, {1338, 0, 0}}, {0, 3, dark},
        {15, 15, {1034, 0, 0}}, {15, 0, {1130, 0, 0}}, {15, 9, {1338, 0, 0}}, {15, 2, dark}}},
      {"ChasingEffect_Green", ChasingEffect_Green,
       chase(single_colour_chase_pattern(kGreen), chase_pause), 16, 1338,
       {{15, 0, {0, 1130, 0}}}},
      {"ChasingEffect_Blue", ChasingEffect_Blue,
       chase(single_colour_chase_pattern(kBlue), chase_pause), 16, 1338,
       {{15, 0, {0, 0, 1130}}}},
      {"ChasingEffect_Custom", ChasingEffect_Custom, chase(custom_chase_pattern(), chase_pause), 16,
       4095,
       {{0, 8, {1034, 512, 256}}, {0, 10, {4095, 2048, 1024}}, {0, 15, {0, 0, 2000}},
        {15, 9, {4095, 2048, 1024}}, {15, 0, {1130, 1130, 0}}}},
      {"ChasingEffect_Wait", ChasingEffect_Wait, waiting_chase(), 16, 932,
       {{0, 0, {5, 5, 5}}, {0, 10, {303, 303, 303}}, {0, 15, {932, 932, 932}},
        {15, 15, {5, 5, 5}}, {15, 14, {932, 932, 932}}, {15, 0, {8, 8, 8}}}},
  };
}

TEST(Effects, EachPlaysItsFramesAndPausesWhateverTheBufferHeld) {
  for (const EffectCase& c : effect_cases()) {
    SCOPED_TRACE(std::string(kImage.name) + " " + c.name);
    // Checks the reference itself before playing anything. A failed ASSERT leaves the whole test,
    // so the remaining effects are not run.
    ASSERT_EQ(c.expected.frames.size(), c.frames) << "reference";

    // An effect that leaves an element unwritten would latch this 4095 and differ from the
    // expected frame.
    std::fill(GSdata, GSdata + kChannelCount, 4095);  // left lit by a previous effect
    // No frame limit is passed, so the effect has to return by itself for the recording to end.
    const Recording r = record(kImage, c.play);

    EXPECT_TRUE(r.dot_corrections.empty());
    // Needed beside same_frames, which stops at the end of the expected frames and would accept
    // extra ones after them.
    EXPECT_EQ(r.timeline.frames.size(), c.frames);
    EXPECT_TRUE(same_frames(r.timeline.frames, c.expected.frames));
    // Each pause is compared with its position in the frame sequence as well as its length, so a
    // wait after the wrong frame fails.
    EXPECT_EQ(r.timeline.pauses, c.expected.pauses);
    EXPECT_EQ(r.brightest, c.brightest);

    for (const Landmark& m : c.landmarks) {
      SCOPED_TRACE(::testing::Message() << "frame " << m.frame << " LED " << m.led);
      // Guards the index below: the size check above is only an EXPECT, so a short recording still
      // reaches this point.
      ASSERT_LT(m.frame, r.timeline.frames.size());
      const Leds& leds = r.timeline.frames[m.frame];
      // A breath landmark holds for all the LEDs at once, a chase landmark for one LED.
      if (m.led == kAllLeds) {
        for (const Rgb& led : leds) EXPECT_EQ(led, m.colour);
      } else {
        EXPECT_EQ(leds[static_cast<std::size_t>(m.led)], m.colour);
      }
    }
  }
}

}  // namespace
