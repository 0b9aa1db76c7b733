#pragma once
// The LED strip on a terminal: one coloured cell per LED, and a status line with the effect, the
// simulated time and the real-time factor, redrawn in place with ANSI escapes and 24-bit colour.
#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

namespace view {

struct Rgb {
  std::uint16_t r, g, b;  // 12-bit driver channel values, 0..4095
};

// A driver channel value to an 8-bit screen value. The drivers' PWM is linear in light and a
// screen is not, so the value goes through the sRGB encoding curve. Values above 4095 count as
// full scale.
std::uint8_t to_screen(std::uint16_t channel_value);

class StripView {
 public:
  explicit StripView(std::ostream& out);
  // Restores the terminal if the last draw was not followed by clear().
  ~StripView();

  StripView(const StripView&) = delete;
  StripView& operator=(const StripView&) = delete;

  // Draws the strip and the status line, over the previous drawing if there is one: the cursor
  // goes back to the start of the block and each line is rewritten and then erased to its end, so
  // nothing is blanked first and nothing flickers. The cursor stays hidden while the view is shown
  // and rests at the start of the line below the block. Control characters in `effect` are shown
  // as '?', and a long name is cut so that the line does not wrap.
  void draw(std::span<const Rgb> leds, std::string_view effect, double sim_seconds,
            double realtime_factor);

  // Resets the colours and shows the cursor; the last drawing stays on screen above the cursor,
  // and the next draw() starts a new block below it.
  void clear();

 private:
  std::ostream& out_;
  bool drawn_ = false;  // a block is on screen and the cursor is hidden
};

}  // namespace view
