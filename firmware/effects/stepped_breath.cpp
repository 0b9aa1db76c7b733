#include "effects/stepped_breath.h"

#include <cstdint>

#include "leds/pwm_data.h"
#include "link/twenty_four_channel_link.h"
#include "platform/delay.h"

namespace {

constexpr unsigned char kLeds = 8;
constexpr int kColours = 3;  // PWMdata[3 * i] is the red of LED i
constexpr int kFull = 4095;

// One ramp phase: j runs from `first` while below `bound`; each step adds `increment` to every red.
struct RampPhase {
  unsigned char first;
  unsigned char bound;
  int increment;
};

// Fine steps while dim, coarse ones while bright. Phase 4 starts at 1: 9 steps, not 10.
constexpr RampPhase kRampPhases[] = {
    {0, 10, 1},  {0, 10, 2},  {0, 10, 3}, {1, 10, 4}, {0, 14, 20}, {0, 13, 30},
    {0, 11, 40}, {0, 10, 50}, {0, 9, 60}, {0, 8, 70}, {0, 7, 80},  {0, 8, 90},
};

constexpr int level_after(int phases) {
  int level = 0;
  for (int p = 0; p < phases; ++p)
    level += (kRampPhases[p].bound - kRampPhases[p].first) * kRampPhases[p].increment;
  return level;
}

constexpr int ramp_steps() {
  int steps = 0;
  for (const auto& phase : kRampPhases) steps += phase.bound - phase.first;
  return steps;
}

constexpr int kPhases = sizeof(kRampPhases) / sizeof(kRampPhases[0]);
static_assert(level_after(3) == 60 && level_after(4) == 96);
static_assert(level_after(kPhases) == 4086, "the ramp ends just below full");
static_assert(ramp_steps() == 119);
// The unsigned char counters never wrap.
static_assert([] {
  for (const auto& phase : kRampPhases)
    if (phase.bound > 14 || phase.first > phase.bound) return false;
  return true;
}());

constexpr std::uint32_t kStepWait = 1'000'000;
constexpr std::uint32_t kHoldWait = 50'000'000;

void set_red(int level) {
  unsigned char i;
  for (i = 0; i < kLeds; i++) PWMdata[kColours * i] = level;
}

}  // namespace

void breath_fresh() {
  unsigned char i, j;
  for (const RampPhase& phase : kRampPhases) {
    for (j = phase.first; j < phase.bound; j++) {
      for (i = 0; i < kLeds; i++) PWMdata[kColours * i] += phase.increment;
      sentdata(PWMdata);
      __delay_cycles(kStepWait);
    }
  }
  set_red(kFull);
  sentdata(PWMdata);
  __delay_cycles(kHoldWait);
  set_red(0);
  sentdata(PWMdata);
  __delay_cycles(kHoldWait);
}
