// Built into each image that plays the show; "show_binding.h" comes from the image's own folder and
// says how a frame is sent and where the image pauses.
#include "effects/breathing.h"

#include <cstdint>

#include "leds/color2pwm.h"
#include "leds/led_set.h"
#include "platform/delay.h"
#include "show_binding.h"

namespace {

// Both counts must stay within the 256 entries of color2pwm, which show_level indexes without a
// check.
constexpr int kTopLevels = 240;      // levels 0 to 239
constexpr int kBlueTopLevels = 250;  // levels 0 to 249
constexpr int kSteadyBlue = 4000;
constexpr std::uint32_t kColourBreathPause = 250'000;

// Which channels of a single-colour breath follow the curve.
struct Tint {
  bool red, green, blue;
};

// Fills the whole buffer before the single send, so a frame never mixes two colours.
[[gnu::always_inline]] inline void show_all(int red, int green, int blue) {
  int j;
  for (j = 0; j < kLedCount; j++) LED_Set(j, red, green, blue);
  show_binding::send_frame();
}

// Lit channels share one curve value: yellow at level 239 gives red 3416, green 3416 and blue 0.
[[gnu::always_inline]] inline void show_level(Tint tint, int i) {
  const int c = color2pwm[i];
  show_all(tint.red ? c : 0, tint.green ? c : 0, tint.blue ? c : 0);
}

[[gnu::always_inline]] inline void breathe(Tint tint, int levels) {
  int i;
  for (i = 0; i < levels; i++) show_level(tint, i);
  // Needs a signed i, since the loop ends only when i reaches -1.
  for (i = levels - 1; i >= 0; i--) show_level(tint, i);
}

}  // namespace

[[gnu::noinline]] void breath_fresh_Red() { breathe({true, false, false}, kTopLevels); }
[[gnu::noinline]] void breath_fresh_Green() { breathe({false, true, false}, kTopLevels); }
[[gnu::noinline]] void breath_fresh_Blue() { breathe({false, false, true}, kBlueTopLevels); }
[[gnu::noinline]] void breath_fresh_Yellow() { breathe({true, true, false}, kTopLevels); }
[[gnu::noinline]] void breath_fresh_Pink() { breathe({true, false, true}, kTopLevels); }
[[gnu::noinline]] void breath_fresh_Teal() { breathe({false, true, true}, kTopLevels); }
[[gnu::noinline]] void breath_fresh_White() { breathe({true, true, true}, kTopLevels); }

[[gnu::noinline]] void breath_fresh_BreathingWithCorlorChanging() {
  int i;
  // Green climbs from 0 to 4015 and returns to 0, so the red half starts from the same blue-only
  // frame.
  for (i = 0; i < kBrightnessLevels; i++) show_all(0, color2pwm[i], kSteadyBlue);
  for (i = kBrightnessLevels - 1; i >= 0; i--) show_all(0, color2pwm[i], kSteadyBlue);
  // Settled at compile time by the image's binding; where the constant is false, the green half
  // runs straight into the red one.
  if constexpr (show_binding::kPauseBetweenColourBreaths) __delay_cycles(kColourBreathPause);
  for (i = 0; i < kBrightnessLevels; i++) show_all(color2pwm[i], 0, kSteadyBlue);
  for (i = kBrightnessLevels - 1; i >= 0; i--) show_all(color2pwm[i], 0, kSteadyBlue);
  // Unlike the pause above, this one does not depend on the binding.
  __delay_cycles(kColourBreathPause);
}
