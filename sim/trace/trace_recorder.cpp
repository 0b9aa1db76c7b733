#include "trace/trace_recorder.h"

#include <algorithm>
#include <functional>

namespace trace {

TraceRecorder::TraceRecorder(sim::Simulator& simulator) : simulator_(simulator) {
  simulator.add_frame_listener([this](const sim::FrameRecord& f) {
    frames_.push_back({f.index, f.time_s, f.kind});
  });
  simulator.add_pin_listener([this](const sim::PinChange& c) { on_pin_change(c); });
}

void TraceRecorder::on_pin_change(const sim::PinChange& c) {
  // The time base is the one in force now: taken at the change, as the clock may be set later.
  const double at_s = simulator_.time().seconds_at(c.cycle);
  if (c.line == chain::Line::kShiftClock) {
    if (!c.level) return;
    if (!shifting_) shifting_ = Shift{at_s, at_s, c.cycle, c.cycle, 0};
    ++shifting_->bits;
    shifting_->end_s = at_s;
    shifting_->end_cycle = c.cycle;
    return;
  }
  if (c.line == chain::Line::kData || !shifting_) return;
  // A latch, blank or mode change ends the shifting.
  shifting_->end_s = at_s;
  shifting_->end_cycle = c.cycle;
  shifts_.push_back(*shifting_);
  shifting_.reset();
}

std::vector<Process> TraceRecorder::processes(const std::string& title) const {
  const double end_s = simulator_.seconds();
  // Effects and calls without arguments: a viewer that keys slices by name and arguments (as
  // speedscope does) then sums an effect's runs, or a function's calls, as one.
  Track effects{"effects", {}};
  const std::vector<sim::EffectSegment>& segments = simulator_.show().segments();
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const sim::EffectSegment& e = segments[i];
    // The effect still running goes on to the run's end.
    const bool open = i + 1 == segments.size() && simulator_.show().segment_open();
    effects.slices.push_back(
        {e.effect, grid_us(e.start_s), grid_us(open ? end_s : e.end_s), {}, {}});
  }
  Track frames{"frames", {}};
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    const double until_s = i + 1 < frames_.size() ? frames_[i + 1].time_s : end_s;
    const char* kind = f.kind == chain::FrameKind::kDotCorrection ? "dc" : "gs";
    frames.slices.push_back({"frame " + std::to_string(f.index), grid_us(f.time_s),
                             grid_us(until_s), {{"index", f.index}}, {{"kind", kind}}});
  }
  Track link{"link: bits shifted", {}};
  // A shifting the run's end cut short ends at its last clock edge.
  std::vector<Shift> shifts = shifts_;
  if (shifting_) shifts.push_back(*shifting_);
  for (const Shift& s : shifts)
    link.slices.push_back({std::to_string(s.bits) + " bits", grid_us(s.start_s), grid_us(s.end_s),
                           {{"bits", s.bits}, {"cycles", s.end_cycle - s.start_cycle}}, {}});
  return {{title + ": the show on simulated time",
           {std::move(effects), std::move(frames), std::move(link)}}};
}

void TraceRecorder::write(std::ostream& out, const std::string& title,
                          const profile::RunProfile* profile) const {
  std::vector<Process> all = processes(title);
  if (profile) {
    const std::uint32_t mclk_hz = simulator_.time().mclk_hz();
    all.push_back({title + ": cycle profile, calls laid end to end (not when they ran)",
                   {call_track(*profile, mclk_hz)}});
  }
  write_trace(out, all);
}

Track call_track(const profile::RunProfile& profile, std::uint32_t mclk_hz) {
  Track track{"calls by cycles at " + std::to_string(mclk_hz) + " Hz", {}};
  const profile::CallNode* root = profile.root();
  if (!root || mclk_hz == 0) return track;
  const auto at_us = [mclk_hz](std::uint64_t cycle) {
    return grid_us(static_cast<double>(cycle) / mclk_hz);
  };
  const auto& functions = profile.code().functions();
  // Depth first, a callee after its caller: the order the viewer nests them in. A slice ends by
  // `limit` at the latest, so that it stays inside its caller's.
  const std::function<void(const profile::CallNode&, std::uint64_t, std::uint64_t)> place =
      [&](const profile::CallNode& node, std::uint64_t start, std::uint64_t limit) {
        const profile::Cost cost = profile.inclusive(node);
        const std::uint64_t end = std::min(start + cost.cycles, limit);
        track.slices.push_back({functions[static_cast<std::size_t>(node.function)].name,
                                at_us(start), at_us(end), {}, {}});
        std::uint64_t next = start;
        for (const auto& child : node.children) {
          if (next >= end) break;
          place(*child, next, end);
          next += profile.inclusive(*child).cycles;
        }
      };
  const std::uint64_t total = profile.inclusive(*root).cycles;
  place(*root, 0, total);
  return track;
}

}  // namespace trace
