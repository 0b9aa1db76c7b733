#include "compare/channel_names.h"

#include <vector>

#include "compare/log_source.h"

namespace compare {

// The board profile maps channels to colours; a frame with only this channel lit shows where it
// goes.
std::string channel_name(const sim::BoardProfile& board, std::size_t channel) {
  std::vector<int> probe(channel_count(board), 0);
  if (channel < probe.size()) {
    probe[channel] = 1;
    const std::vector<sim::Rgb> leds = board.colours(probe);
    for (std::size_t n = 0; n < leds.size(); ++n) {
      const std::string led = "LED " + std::to_string(n);
      if (leds[n].r) return led + " red";
      if (leds[n].g) return led + " green";
      if (leds[n].b) return led + " blue";
    }
  }
  return "channel " + std::to_string(channel);
}

}  // namespace compare
