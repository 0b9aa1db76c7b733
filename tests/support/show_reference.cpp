/*
 * Builds the expected light shows as plain data, from single brightness values up to lists of
 * latched frames. Effect builders each return a Timeline of LED colours and pauses; the then
 * overloads join these into one pass per image, shifting positions so that pauses and names stay
 * with their frames. frames_of then turns a pass into channel values in the image's layout and
 * folds each pause into the wait of the frame before it. The single-breath sequence bypasses
 * Timeline and writes its frames directly.
 */
#include "show_reference.h"

#include <cmath>

namespace show_reference {

// The runs are inclusive at both ends and win over the formula, so the curve tops out at 4015 for
// 255, where the formula alone would give 4095. Level 0 is in no run and comes out of the formula
// as 0; 34 is the first level above the low runs and gives 15. Adding 0.5 before floor rounds to
// nearest.
int curve(int n) {
  struct Run {
    int first, last, value;
  };
  static constexpr Run kFixed[] = {
      {1, 5, 1},    {6, 8, 2},    {9, 11, 3},   {12, 14, 4},   {15, 17, 5},   {18, 19, 6},
      {20, 21, 7},  {22, 23, 8},  {24, 25, 9},  {26, 27, 10},  {28, 29, 11},  {30, 31, 12},
      {32, 32, 13}, {33, 33, 14}, {254, 254, 4010}, {255, 255, 4015},
  };
  for (const Run& r : kFixed)
    if (n >= r.first && n <= r.last) return r.value;
  return static_cast<int>(std::floor(4095.0 * std::pow(n / 255.0, 2.8) + 0.5));
}

void Timeline::show_all(Rgb all) {
  Leds leds;
  leds.fill(all);
  frames.push_back(leds);
}

// Frames go in last: both loops need frames.size() to still be the count before the append. With
// 480 frames here, a pause after 16 frames of next becomes one after 496.
Timeline& Timeline::then(const Timeline& next) {
  for (Pause p : next.pauses) pauses.push_back({p.after_frames + frames.size(), p.cycles});
  for (const EffectStart& e : next.effects) effects.push_back({e.first_frame + frames.size(), e.name});
  frames.insert(frames.end(), next.frames.begin(), next.frames.end());
  return *this;
}

// The name is recorded before the append, so it starts at the first new frame. If next names its
// own frame 0, that entry lands later at the same position and effect_of returns it instead.
Timeline& Timeline::then(const std::string& name, const Timeline& next) {
  effects.push_back({frames.size(), name});
  return then(next);
}

// The last match wins, which relies on effects being in frame order. Frames before the first entry
// get an empty name.
std::string Timeline::effect_of(std::size_t frame) const {
  std::string name;
  for (const EffectStart& e : effects)
    if (e.first_frame <= frame) name = e.name;
  return name;
}

// LED 2 reads channels 2, 18 and 34 when planar, but 6, 7 and 8 when interleaved. at() throws if
// fewer than 48 channels are given.
Leds leds_of(const std::vector<int>& channels, Layout layout) {
  Leds leds;
  for (int n = 0; n < kLeds; ++n) {
    auto at = [&](int index) { return channels.at(static_cast<std::size_t>(index)); };
    leds[static_cast<std::size_t>(n)] =
        layout == Layout::kPlanar ? Rgb{at(n), at(16 + n), at(32 + n)}
                                  : Rgb{at(3 * n), at(3 * n + 1), at(3 * n + 2)};
  }
  return leds;
}

// Inverse of leds_of; the index arithmetic in the two must stay matched.
std::vector<int> channels_of(const Leds& leds, Layout layout) {
  std::vector<int> channels(kChannels, 0);
  for (std::size_t n = 0; n < kLeds; ++n) {
    const Rgb& c = leds[n];
    if (layout == Layout::kPlanar) {
      channels[n] = c.red;
      channels[16 + n] = c.green;
      channels[32 + n] = c.blue;
    } else {
      channels[3 * n] = c.red;
      channels[3 * n + 1] = c.green;
      channels[3 * n + 2] = c.blue;
    }
  }
  return channels;
}

// The tint components are 0 or 1 and switch a channel on or off. The top level is sent twice in a
// row, so a breath has 2 * (top + 1) frames: 480 for a top of 239.
Timeline single_colour_breath(Rgb tint, int top) {
  Timeline t;
  auto level = [&](int i) {
    const int c = curve(i);
    t.show_all({tint.red * c, tint.green * c, tint.blue * c});
  };
  for (int i = 0; i <= top; ++i) level(i);
  for (int i = top; i >= 0; --i) level(i);
  return t;
}

Timeline colour_changing_breath(const Image& image) {
  Timeline t;
  for (int i = 0; i <= 255; ++i) t.show_all({0, curve(i), 4000});
  for (int i = 255; i >= 0; --i) t.show_all({0, curve(i), 4000});
  // Falls after frame 512 of 1024, between the green and red halves.
  if (image.pause_between_colour_breaths) t.pause(250'000);
  for (int i = 0; i <= 255; ++i) t.show_all({curve(i), 0, 4000});
  for (int i = 255; i >= 0; --i) t.show_all({curve(i), 0, 4000});
  t.pause(250'000);
  return t;
}

// k runs a full turn, so each step sets all 16 LEDs; at step 15, slot 3 wraps round to LED 2. The
// pause must follow show, because it records the number of frames so far.
Timeline chase(const Leds& pattern, std::uint32_t pause) {
  Timeline t;
  for (int s = 0; s < kLeds; ++s) {
    Leds leds;
    for (int k = 0; k < kLeds; ++k)
      leds[static_cast<std::size_t>((s + k) % kLeds)] = pattern[static_cast<std::size_t>(k)];
    t.show(leds);
    t.pause(pause);
  }
  return t;
}

Leds single_colour_chase_pattern(Rgb tint) {
  Leds p{};
  const int levels[] = {1034, 1130, 1338};
  for (int group : {0, 8})
    for (int i = 0; i < 3; ++i) {
      p[static_cast<std::size_t>(group + i)] = {tint.red * levels[i], tint.green * levels[i],
                                                tint.blue * levels[i]};
    }
  return p;
}

Leds custom_chase_pattern() {
  Leds p;
  p.fill({0, 0, 2000});
  // These slots replace the whole colour, so slots 0 to 2 lose the blue background.
  p[0] = {1034, 1034, 0};
  p[1] = {1130, 1130, 0};
  p[2] = {1338, 1338, 0};
  p[8] = {1034, 512, 256};
  p[9] = {2048, 1024, 512};
  p[10] = {4095, 2048, 1024};
  return p;
}

Timeline waiting_chase() {
  Leds p;
  for (int i = 0; i < kLeds; ++i) {
    // Adding 5 keeps slot 0 faintly lit: slot 0 gets 5, slot 3 gets 12 + 5 = 17 and slot 15 gets
    // 927 + 5 = 932.
    const int w = curve(10 * i) + 5;
    p[static_cast<std::size_t>(i)] = {w, w, w};
  }
  return chase(p, 250'000);
}

Timeline dark_frame() {
  Timeline t;
  t.show_all(Rgb{});
  return t;
}

namespace {

// The seven single-colour breaths, in the order both images play them.
Timeline single_colour_breaths() {
  Timeline t;
  // Blue alone rises to 249 and takes 500 frames, the others 480 each, 3380 together.
  t.then("breath_fresh_Red", single_colour_breath(kRed, 239))
      .then("breath_fresh_Green", single_colour_breath(kGreen, 239))
      .then("breath_fresh_Blue", single_colour_breath(kBlue, 249))
      .then("breath_fresh_Yellow", single_colour_breath(kYellow, 239))
      .then("breath_fresh_Pink", single_colour_breath(kPink, 239))
      .then("breath_fresh_Teal", single_colour_breath(kTeal, 239))
      .then("breath_fresh_White", single_colour_breath(kWhite, 239));
  return t;
}

// The three single-colour chases and Custom, each step followed by the image's chase pause.
Timeline constant_chases(const Image& image, int customs) {
  const std::uint32_t p = image.constant_chase_pause;
  Timeline t;
  t.then("ChasingEffect_Red", chase(single_colour_chase_pattern(kRed), p))
      .then("ChasingEffect_Green", chase(single_colour_chase_pattern(kGreen), p))
      .then("ChasingEffect_Blue", chase(single_colour_chase_pattern(kBlue), p));
  for (int i = 0; i < customs; ++i) t.then("ChasingEffect_Custom", chase(custom_chase_pattern(), p));
  return t;
}

constexpr const char* kColourChangingBreath = "breath_fresh_BreathingWithCorlorChanging";

}  // namespace

Timeline trio_effects_pass() {
  Timeline t;
  // Groups whose frames are already named go through the unnamed overload, which keeps their
  // names.
  t.then(single_colour_breaths())
      .then(kColourChangingBreath, colour_changing_breath(kTrioEffects))
      .then(constant_chases(kTrioEffects, 1))
      .then("ChasingEffect_Wait", waiting_chase());
  return t;
}

Timeline duo_effects_pass() {
  Timeline t;
  t.then("Ini_Dark", dark_frame())
      .then(single_colour_breaths())
      .then("Ini_Dark", dark_frame())
      .then(constant_chases(kDuoEffects, 2))
      .then(kColourChangingBreath, colour_changing_breath(kDuoEffects))
      .then("ChasingEffect_Wait", waiting_chase())
      .then("ChasingEffect_Wait", waiting_chase());
  return t;
}

// effect_of counts timeline frames only, while pauses are offset by the lead's size. Pauses at the
// same point add up. A pause after 0 frames lands on the last lead frame; with no lead the index
// wraps and at() throws.
std::vector<Frame> frames_of(const Timeline& timeline, Layout layout, std::vector<Frame> lead) {
  std::vector<Frame> out = std::move(lead);
  const std::size_t first = out.size();
  for (std::size_t f = 0; f < timeline.frames.size(); ++f)
    out.push_back({false, channels_of(timeline.frames[f], layout), timeline.effect_of(f), 0});
  // A pause after n frames is the busy-wait between frame n - 1 and frame n.
  for (const Pause& p : timeline.pauses)
    out.at(first + p.after_frames - 1).wait_after += static_cast<long>(p.cycles);
  return out;
}

std::vector<Frame> trio_effects_start() {
  // The lead frame shifts the show by one position in the result, and its own wait stays 0.
  return frames_of(trio_effects_pass(), Layout::kPlanar,
                   {{true, std::vector<int>(kChannels, 60), "SendDCData", 0}});
}

std::vector<Frame> duo_effects_frames() {
  return frames_of(duo_effects_pass(), Layout::kInterleaved);
}

std::vector<Frame> single_breath_breath() {
  // Red climbs by each phase's increment, one frame a step, 1,000,000 cycles after each; then full
  // and dark, 50,000,000 cycles after each.
  struct Phase {
    int steps, increment;
  };
  const Phase ramp[] = {{10, 1}, {10, 2}, {10, 3}, {9, 4}, {14, 20}, {13, 30},
                        {11, 40}, {10, 50}, {9, 60}, {8, 70}, {7, 80}, {8, 90}};
  std::vector<Frame> out;
  int red = 0;
  // Captures red by reference, so red must be set before each call.
  auto send = [&](long wait) {
    std::vector<int> v(24, 0);
    for (int i = 0; i < 8; ++i) v[static_cast<std::size_t>(3 * i)] = red;
    out.push_back({false, v, "breath_fresh", wait});
  };
  for (const auto& p : ramp)
    for (int j = 0; j < p.steps; ++j) {
      red += p.increment;
      send(1'000'000);
    }
  // The 119 ramp steps end at 4086, so full brightness is set outright rather than reached by an
  // increment.
  red = 4095;
  send(50'000'000);
  red = 0;
  send(50'000'000);
  return out;
}

}  // namespace show_reference
