// Built into each image that plays the show; "show_binding.h" comes from the image's own folder and
// says how a frame is sent and how long the constant-pattern chases pause.
#include "effects/chasing.h"

#include <cstdint>

#include "leds/color2pwm.h"
#include "leds/led_set.h"
#include "platform/delay.h"
#include "show_binding.h"

namespace {

struct Colour {
  int red, green, blue;
};
using ChasePattern = Colour[kLedCount];

constexpr Colour kDark = {0, 0, 0};
constexpr Colour kBackgroundBlue = {0, 0, 2000};

// Slot k of a pattern goes to LED (step + k) mod 16.
constexpr ChasePattern kRedChase = {
    {1034, 0, 0}, {1130, 0, 0}, {1338, 0, 0}, kDark, kDark, kDark, kDark, kDark,
    {1034, 0, 0}, {1130, 0, 0}, {1338, 0, 0}, kDark, kDark, kDark, kDark, kDark,
};
// A test-only build changes one level here, so that two builds differ in one effect.
#ifdef CHASE_LEVEL_VARIANT
constexpr int kGreenChaseSlot1 = 1131;
#else
constexpr int kGreenChaseSlot1 = 1130;
#endif
constexpr ChasePattern kGreenChase = {
    {0, 1034, 0}, {0, kGreenChaseSlot1, 0}, {0, 1338, 0}, kDark, kDark, kDark, kDark, kDark,
    {0, 1034, 0}, {0, 1130, 0}, {0, 1338, 0}, kDark, kDark, kDark, kDark, kDark,
};
constexpr ChasePattern kBlueChase = {
    {0, 0, 1034}, {0, 0, 1130}, {0, 0, 1338}, kDark, kDark, kDark, kDark, kDark,
    {0, 0, 1034}, {0, 0, 1130}, {0, 0, 1338}, kDark, kDark, kDark, kDark, kDark,
};
// A yellow group, an orange group (red 1034, not 1024, in slot 8) and a blue background.
constexpr ChasePattern kCustomChase = {
    {1034, 1034, 0},  {1130, 1130, 0},   {1338, 1338, 0},    kBackgroundBlue,
    kBackgroundBlue,  kBackgroundBlue,   kBackgroundBlue,    kBackgroundBlue,
    {1034, 512, 256}, {2048, 1024, 512}, {4095, 2048, 1024}, kBackgroundBlue,
    kBackgroundBlue,  kBackgroundBlue,   kBackgroundBlue,    kBackgroundBlue,
};

// The waiting chase's slot i takes curve level 10 * i, lifted by 5 so that no LED is dark.
constexpr int kWaitLevelStep = 10;
constexpr int kWaitLift = 5;
constexpr std::uint32_t kWaitChasePause = 250'000;

[[gnu::always_inline]] inline void chase(const ChasePattern& pattern) {
  int i, k;
  for (i = 0; i < kLedCount; i++) {
    for (k = 0; k < kLedCount; k++)
      LED_Set((i + k) % kLedCount, pattern[k].red, pattern[k].green, pattern[k].blue);
    show_binding::send_frame();
    __delay_cycles(show_binding::kConstantChasePause);
  }
}

}  // namespace

[[gnu::noinline]] void ChasingEffect_Red() { chase(kRedChase); }
[[gnu::noinline]] void ChasingEffect_Green() { chase(kGreenChase); }
[[gnu::noinline]] void ChasingEffect_Blue() { chase(kBlueChase); }
[[gnu::noinline]] void ChasingEffect_Custom() { chase(kCustomChase); }

[[gnu::noinline]] void ChasingEffect_Wait() {
  int i, j;
  for (j = 0; j < kLedCount; j++) {
    for (i = 0; i < kLedCount; i++) {
      const int w = color2pwm[kWaitLevelStep * i] + kWaitLift;
      LED_Set((j + i) % kLedCount, w, w, w);
    }
    show_binding::send_frame();
    __delay_cycles(kWaitChasePause);
  }
}
