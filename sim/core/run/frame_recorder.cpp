/*
 * Numbers each latched frame with the total before it, tells the listeners, then keeps the record
 * as the last.
 */
#include "sim/run/frame_recorder.h"

namespace sim {

void FrameRecorder::latch(const chain::Frame& f) {
  show_.count_frame();
  FrameRecord r{state_.total, f.cycle, time_.seconds_at(f.cycle), f.kind, f.values, show_.effect()};
  ++state_.total;
  ++state_.by_kind[index_of(f.kind)];
  for (auto& listener : listeners_) listener(r);
  state_.last = std::move(r);
}

}  // namespace sim
