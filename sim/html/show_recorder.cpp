#include "html/show_recorder.h"

#include <algorithm>

#include "view/strip_view.h"

namespace html {

ShowRecorder::ShowRecorder(sim::Simulator& simulator) {
  const sim::BoardProfile& board = simulator.board();
  frames_.board = std::string(board.name);
  frames_.leds = board.leds;
  simulator.add_frame_listener([this, &board](const sim::FrameRecord& frame) {
    if (frame.kind != chain::FrameKind::kGrayscale) return;  // dot correction shows no colour
    frames_.indices.push_back(frame.index);
    frames_.times_s.push_back(frame.time_s);
    auto screen = [](int value) {
      return view::to_screen(static_cast<std::uint16_t>(std::clamp(value, 0, 0xffff)));
    };
    for (const sim::Rgb& c : board.colours(frame.values)) {
      frames_.rgb.push_back(screen(c.r));
      frames_.rgb.push_back(screen(c.g));
      frames_.rgb.push_back(screen(c.b));
    }
  });
}

Show ShowRecorder::show(const sim::Simulator& simulator, std::string title) const {
  Show show = frames_;
  show.title = std::move(title);
  for (const sim::EffectSegment& s : simulator.effect_segments())
    show.effects.push_back({s.effect, s.start_s, s.end_s});
  show.end_s = simulator.seconds();
  return show;
}

}  // namespace html
