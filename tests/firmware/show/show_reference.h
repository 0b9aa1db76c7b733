#pragma once
// An independent reference of the light show, built from the rules of the curve and of each effect:
// what the LEDs show in every grayscale frame and where the pauses fall.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

namespace show_reference {

// The brightness curve: fixed low end and top, the power curve in double precision elsewhere.
inline int curve(int n) {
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

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

inline constexpr int kLeds = 16;
using Leds = std::array<Rgb, kLeds>;

// A busy-wait of the show, after `after_frames` grayscale frames of the recording.
struct Pause {
  std::size_t after_frames;
  std::uint32_t cycles;
  bool operator==(const Pause&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Pause& p) {
  return os << p.cycles << " cycles after frame " << p.after_frames;
}

struct Timeline {
  std::vector<Leds> frames;
  std::vector<Pause> pauses;

  void show_all(Rgb all) {
    Leds leds;
    leds.fill(all);
    frames.push_back(leds);
  }
  void show(const Leds& leds) { frames.push_back(leds); }
  void pause(std::uint32_t cycles) { pauses.push_back({frames.size(), cycles}); }
  Timeline& then(const Timeline& next) {
    for (Pause p : next.pauses) pauses.push_back({p.after_frames + frames.size(), p.cycles});
    frames.insert(frames.end(), next.frames.begin(), next.frames.end());
    return *this;
  }
};

enum class Layout { kPlanar, kInterleaved };

// What differs between the two images that play the show.
struct Image {
  const char* name;
  Layout layout;
  int drivers;
  std::uint32_t constant_chase_pause;  // after each step of the four constant-pattern chases
  bool pause_between_colour_breaths;   // the colour-changing breath pauses after its green half too
};
inline constexpr Image kTrioEffects = {"trio-effects", Layout::kPlanar, 3, 250'000, false};
inline constexpr Image kDuoEffects = {"duo-effects", Layout::kInterleaved, 2, 1'000'000, true};

// The LEDs as a frame of channel values lights them.
inline Leds leds_of(const std::vector<int>& channels, Layout layout) {
  Leds leds;
  for (int n = 0; n < kLeds; ++n) {
    auto at = [&](int index) { return channels.at(static_cast<std::size_t>(index)); };
    leds[static_cast<std::size_t>(n)] =
        layout == Layout::kPlanar ? Rgb{at(n), at(16 + n), at(32 + n)}
                                  : Rgb{at(3 * n), at(3 * n + 1), at(3 * n + 2)};
  }
  return leds;
}

// Rise through levels 0 to top, fall back to 0, the tinted channels at the curve value.
inline Timeline single_colour_breath(Rgb tint, int top) {
  Timeline t;
  auto level = [&](int i) {
    const int c = curve(i);
    t.show_all({tint.red * c, tint.green * c, tint.blue * c});
  };
  for (int i = 0; i <= top; ++i) level(i);
  for (int i = top; i >= 0; --i) level(i);
  return t;
}

// Blue 4000 throughout; green, then red, through the whole curve up and down; pauses of 250,000.
inline Timeline colour_changing_breath(const Image& image) {
  Timeline t;
  for (int i = 0; i <= 255; ++i) t.show_all({0, curve(i), 4000});
  for (int i = 255; i >= 0; --i) t.show_all({0, curve(i), 4000});
  if (image.pause_between_colour_breaths) t.pause(250'000);
  for (int i = 0; i <= 255; ++i) t.show_all({curve(i), 0, 4000});
  for (int i = 255; i >= 0; --i) t.show_all({curve(i), 0, 4000});
  t.pause(250'000);
  return t;
}

// 16 steps; at step s slot k lights LED (s + k) mod 16; a pause after every frame.
inline Timeline chase(const Leds& pattern, std::uint32_t pause) {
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

// Two groups of three LEDs at 1034, 1130, 1338 in one colour, eight slots apart, the rest dark.
inline Leds single_colour_chase_pattern(Rgb tint) {
  Leds p{};
  const int levels[] = {1034, 1130, 1338};
  for (int group : {0, 8})
    for (int i = 0; i < 3; ++i) {
      p[static_cast<std::size_t>(group + i)] = {tint.red * levels[i], tint.green * levels[i],
                                                tint.blue * levels[i]};
    }
  return p;
}

inline Leds custom_chase_pattern() {
  Leds p;
  p.fill({0, 0, 2000});
  p[0] = {1034, 1034, 0};
  p[1] = {1130, 1130, 0};
  p[2] = {1338, 1338, 0};
  p[8] = {1034, 512, 256};
  p[9] = {2048, 1024, 512};
  p[10] = {4095, 2048, 1024};
  return p;
}

// White, slot i at curve level 10 i plus 5; 250,000 cycles after each frame in both images.
inline Timeline waiting_chase() {
  Leds p;
  for (int i = 0; i < kLeds; ++i) {
    const int w = curve(10 * i) + 5;
    p[static_cast<std::size_t>(i)] = {w, w, w};
  }
  return chase(p, 250'000);
}

inline constexpr Rgb kRed = {1, 0, 0}, kGreen = {0, 1, 0}, kBlue = {0, 0, 1};
inline constexpr Rgb kYellow = {1, 1, 0}, kPink = {1, 0, 1}, kTeal = {0, 1, 1}, kWhite = {1, 1, 1};

// One dark frame, as the duo image's blanking sends it.
inline Timeline dark_frame() {
  Timeline t;
  t.show_all(Rgb{});
  return t;
}

}  // namespace show_reference
