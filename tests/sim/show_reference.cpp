/*
 * Builds the expected frame lists of three light shows by replaying their effects. Two shows draw
 * through a Strip, which keeps the current 48 channel values and appends a copy of them to the
 * list on each send; the third fills its 24 channels directly. Order matters in the effect
 * functions: a wait belongs to the frame sent last, so it must follow its send.
 */
#include "show_reference.h"

#include <cmath>
#include <functional>

namespace show_reference {
namespace {

struct Colour {
  int r, g, b;
};

// 16 LEDs in 48 channels; planar (trio) or interleaved (duo).
class Strip {
 public:
  // The list is held by reference, so it must outlive the Strip.
  Strip(bool planar, std::vector<Frame>& out) : planar_(planar), out_(out) {}
  void set(int led, Colour c) {
    if (planar_) {
      values_[led] = c.r;
      values_[16 + led] = c.g;
      values_[32 + led] = c.b;
    } else {
      values_[3 * led] = c.r;
      values_[3 * led + 1] = c.g;
      values_[3 * led + 2] = c.b;
    }
  }
  void send(const std::string& effect) { out_.push_back({false, values_, effect, 0}); }
  // Lengthens the last frame's wait instead of adding a frame, so the list must not be empty;
  // repeated calls add up.
  void wait(long cycles) { out_.back().wait_after += cycles; }
  void all(Colour c, const std::string& effect) {
    for (int j = 0; j < 16; ++j) set(j, c);
    send(effect);
  }

 private:
  bool planar_;
  std::vector<Frame>& out_;
  std::vector<int> values_ = std::vector<int>(48, 0);
};

void single_colour(Strip& s, const std::string& name, bool r, bool g, bool b, int top) {
  auto frame = [&](int i) {
    const int c = curve(i);
    s.all({r ? c : 0, g ? c : 0, b ? c : 0}, name);
  };
  // Both loops include level top - 1, so the peak is sent twice: top 240 gives 480 frames, with
  // level 239 in the two middle ones.
  for (int i = 0; i < top; ++i) frame(i);
  for (int i = top - 1; i >= 0; --i) frame(i);
}

// duo-effects waits once more, after the green breath.
void colour_changing(Strip& s, bool wait_between) {
  const std::string name = "breath_fresh_BreathingWithCorlorChanging";
  for (int i = 0; i <= 255; ++i) s.all({0, curve(i), 4000}, name);
  for (int i = 255; i >= 0; --i) s.all({0, curve(i), 4000}, name);
  if (wait_between) s.wait(250'000);
  for (int i = 0; i <= 255; ++i) s.all({curve(i), 0, 4000}, name);
  for (int i = 255; i >= 0; --i) s.all({curve(i), 0, 4000}, name);
  s.wait(250'000);
}

void breaths(Strip& s) {
  single_colour(s, "breath_fresh_Red", true, false, false, 240);
  single_colour(s, "breath_fresh_Green", false, true, false, 240);
  single_colour(s, "breath_fresh_Blue", false, false, true, 250);
  single_colour(s, "breath_fresh_Yellow", true, true, false, 240);
  single_colour(s, "breath_fresh_Pink", true, false, true, 240);
  single_colour(s, "breath_fresh_Teal", false, true, true, 240);
  single_colour(s, "breath_fresh_White", true, true, true, 240);
}

void chase(Strip& s, const std::string& name, long wait, const std::function<Colour(int)>& slot) {
  for (int step = 0; step < 16; ++step) {
    // The 16 slots cover the whole strip, so nothing stays lit from the step before. The pattern
    // moves up one LED a step and wraps: at step 15, slot 0 is on LED 15 and slot 1 on LED 0.
    for (int k = 0; k < 16; ++k) s.set((step + k) % 16, slot(k));
    s.send(name);
    s.wait(wait);
  }
}

// Repeats every 8 slots, so a chase shows two groups of three lit LEDs, at slots 0 to 2 and 8 to
// 10.
int group_level(int slot) {
  const int in_group = slot % 8;
  return in_group == 0 ? 1034 : in_group == 1 ? 1130 : in_group == 2 ? 1338 : 0;
}

void constant_chase(Strip& s, const std::string& name, int colour, long wait) {
  chase(s, name, wait, [&](int k) {
    const int v = group_level(k);
    return Colour{colour == 0 ? v : 0, colour == 1 ? v : 0, colour == 2 ? v : 0};
  });
}

void custom_chase(Strip& s, long wait) {
  chase(s, "ChasingEffect_Custom", wait, [](int k) {
    if (k <= 2) return Colour{group_level(k), group_level(k), 0};
    if (k == 8) return Colour{1034, 512, 256};
    if (k == 9) return Colour{2048, 1024, 512};
    if (k == 10) return Colour{4095, 2048, 1024};
    return Colour{0, 0, 2000};
  });
}

void wait_chase(Strip& s) {
  chase(s, "ChasingEffect_Wait", 250'000, [](int k) {
    // The added 5 keeps slot 0 from going dark: it gets 0 + 5 = 5, and slot 1 gets curve(10) + 5 =
    // 8.
    const int w = curve(10 * k) + 5;
    return Colour{w, w, w};
  });
}

}  // namespace

int curve(int n) {
  static const int kLow[34] = {0, 1, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5,
                               5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 14};
  // The table overrides the formula here: level 33 gives 14, where the formula would give 13.
  // Level 0 goes to the formula and still yields 0.
  if (n >= 1 && n <= 33) return kLow[n];
  // The top two levels are fixed below the formula's values, yet still rise from the 4006 of level
  // 253.
  if (n == 254) return 4010;
  if (n == 255) return 4015;
  return static_cast<int>(std::floor(4095.0 * std::pow(n / 255.0, 2.8) + 0.5));
}

std::vector<Frame> trio_effects_start() {
  std::vector<Frame> out;
  out.push_back({true, std::vector<int>(48, 60), "SendDCData", 0});
  Strip s(true, out);
  breaths(s);
  colour_changing(s, false);
  constant_chase(s, "ChasingEffect_Red", 0, 250'000);
  constant_chase(s, "ChasingEffect_Green", 1, 250'000);
  constant_chase(s, "ChasingEffect_Blue", 2, 250'000);
  custom_chase(s, 250'000);
  wait_chase(s);
  return out;
}

std::vector<Frame> duo_effects_pass() {
  std::vector<Frame> out;
  Strip s(false, out);
  auto dark = [&] { s.all({0, 0, 0}, "Ini_Dark"); };
  dark();
  breaths(s);
  dark();
  constant_chase(s, "ChasingEffect_Red", 0, 1'000'000);
  constant_chase(s, "ChasingEffect_Green", 1, 1'000'000);
  constant_chase(s, "ChasingEffect_Blue", 2, 1'000'000);
  custom_chase(s, 1'000'000);
  custom_chase(s, 1'000'000);
  colour_changing(s, true);
  wait_chase(s);
  wait_chase(s);
  return out;
}

std::vector<Frame> single_breath_breath() {
  struct Phase {
    int steps, increment;
  };
  const Phase ramp[] = {{10, 1}, {10, 2}, {10, 3}, {9, 4}, {14, 20}, {13, 30},
                        {11, 40}, {10, 50}, {9, 60}, {8, 70}, {7, 80}, {8, 90}};
  std::vector<Frame> out;
  int red = 0;
  auto send = [&](long wait) {
    std::vector<int> v(24, 0);
    for (int i = 0; i < 8; ++i) v[3 * i] = red;
    out.push_back({false, v, "breath_fresh", wait});
  };
  for (const auto& p : ramp)
    for (int j = 0; j < p.steps; ++j) {
      // Raised before the send, so the first frame shows 1, not 0. The 119 ramp steps add up to
      // 4086, so 4095 is set outright after the loop.
      red += p.increment;
      send(1'000'000);
    }
  red = 4095;
  send(50'000'000);
  red = 0;
  send(50'000'000);
  return out;
}

}  // namespace show_reference
