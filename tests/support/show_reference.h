#pragma once
// An independent reference of the light shows, built from the rules of the curve and of each effect:
// what the LEDs show in every grayscale frame, which effect sends it, and where the pauses fall.
// Written from the rules alone; it calls no firmware code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace show_reference {

// The brightness curve: fixed low end and top, the power curve in double precision elsewhere.
int curve(int n);

struct Rgb {
  int red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.red << ", " << c.green << ", " << c.blue << ")";
}

inline constexpr int kLeds = 16;
inline constexpr int kChannels = 3 * kLeds;
using Leds = std::array<Rgb, kLeds>;

// A busy-wait of the show, after `after_frames` grayscale frames.
struct Pause {
  std::size_t after_frames;
  std::uint32_t cycles;
  bool operator==(const Pause&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Pause& p) {
  return os << p.cycles << " cycles after frame " << p.after_frames;
}

// Where a named effect's frames begin.
struct EffectStart {
  std::size_t first_frame;
  std::string name;
  bool operator==(const EffectStart&) const = default;
};

struct Timeline {
  std::vector<Leds> frames;
  std::vector<Pause> pauses;
  std::vector<EffectStart> effects;  // in frame order; empty when nothing named the frames

  void show_all(Rgb all);
  void show(const Leds& leds) { frames.push_back(leds); }
  void pause(std::uint32_t cycles) { pauses.push_back({frames.size(), cycles}); }
  // Appends `next`, its pauses and effect names moved past the frames already here.
  Timeline& then(const Timeline& next);
  // Appends `next` as the effect `name`.
  Timeline& then(const std::string& name, const Timeline& next);
  // The effect that sends frame `frame`, or "" when none is named.
  std::string effect_of(std::size_t frame) const;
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

// The LEDs as a frame of 48 channel values lights them, and the channel values that light them so.
Leds leds_of(const std::vector<int>& channels, Layout layout);
std::vector<int> channels_of(const Leds& leds, Layout layout);

inline constexpr Rgb kRed = {1, 0, 0}, kGreen = {0, 1, 0}, kBlue = {0, 0, 1};
inline constexpr Rgb kYellow = {1, 1, 0}, kPink = {1, 0, 1}, kTeal = {0, 1, 1}, kWhite = {1, 1, 1};

// Rise through levels 0 to top, fall back to 0, the tinted channels at the curve value.
Timeline single_colour_breath(Rgb tint, int top);
// Blue 4000 throughout; green, then red, through the whole curve up and down; pauses of 250,000.
Timeline colour_changing_breath(const Image& image);
// 16 steps; at step s slot k lights LED (s + k) mod 16; a pause after every frame.
Timeline chase(const Leds& pattern, std::uint32_t pause);
// Two groups of three LEDs at 1034, 1130, 1338 in one colour, eight slots apart, the rest dark.
Leds single_colour_chase_pattern(Rgb tint);
Leds custom_chase_pattern();
// White, slot i at curve level 10 i plus 5; 250,000 cycles after each frame in both images.
Timeline waiting_chase();
// One dark frame, as the duo image's blanking sends it.
Timeline dark_frame();

// One pass of each image's show loop, every frame named by its effect.
Timeline trio_effects_pass();
Timeline duo_effects_pass();

// A frame as the drivers latch it: its channel values in channel order, the effect that sends it,
// and the busy-wait cycles between it and the next frame.
struct Frame {
  bool dot_correction;
  std::vector<int> values;
  std::string effect;
  long wait_after = 0;
};

// The timeline's frames in the image's channel order, after the frames in `lead`.
std::vector<Frame> frames_of(const Timeline& timeline, Layout layout, std::vector<Frame> lead = {});

// trio-effects from reset: its dot-correction frame, then one pass of its show loop.
std::vector<Frame> trio_effects_start();
// One pass of duo-effects' show loop.
std::vector<Frame> duo_effects_frames();
// One breath of single-breath: red on its eight LEDs, one driver of 24 channels.
std::vector<Frame> single_breath_breath();

}  // namespace show_reference
