/*
 * Registers a listener that turns each grayscale frame into a sample of its time, effect and LED
 * colours, appended in arrival order.
 */
#include "timeline/frame_samples.h"

namespace timeline {

FrameSamples::FrameSamples(sim::Simulator& simulator) {
  const sim::BoardProfile& board = simulator.board();
  // The listener captures `this`, so the object must stay at one address.
  simulator.add_frame_listener([this, &board](const sim::FrameRecord& frame) {
    if (frame.kind != chain::FrameKind::kGrayscale) return;  // dot correction shows no colour
    Sample sample{frame.time_s, {}, frame.effect};
    for (const sim::Rgb& c : board.colours(frame.values)) {
      sample.leds.push_back({static_cast<std::uint16_t>(c.r), static_cast<std::uint16_t>(c.g),
                             static_cast<std::uint16_t>(c.b)});
    }
    samples_.push_back(std::move(sample));
  });
}

}  // namespace timeline
