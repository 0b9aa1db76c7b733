#include "compare/compare_run.h"

#include <cstdio>

#include "frame_log/line_reader.h"
#include "lockstep_source.h"
#include "compare/log_source.h"

namespace compare {
namespace {

constexpr std::string_view kElfMagic =
    "\x7f"
    "ELF";

// Why the run ended without another frame, for the report.
std::string why_ended(const sim::Simulator& s, sim::Stop stop, const sim::Limits& limits) {
  if (stop == sim::Stop::kIdle)
    return "the image " + (s.idle_reason() ? s.idle_reason()->text() : std::string("idles"));
  if (limits.passes && s.show().has_loop() && s.show().passes_completed() >= *limits.passes)
    return "the end of its show pass";
  if (limits.seconds && s.seconds() >= *limits.seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "its time limit, %g s", *limits.seconds);
    return text;
  }
  return "its limit";
}

}  // namespace

std::unique_ptr<FrameSource> open_reference(const std::string& path, const sim::BoardProfile& board,
                                            const sim::Limits& limits, int stop_fd) {
  std::unique_ptr<frame_log::LineReader> reader;
  bool image = false;
  try {
    reader = std::make_unique<frame_log::LineReader>(frame_log::open_for_reading(path), stop_fd);
    image = reader->start(kElfMagic.size()) == kElfMagic;
  } catch (const frame_log::LineError& e) {
    throw InputError{path + ": " + e.what};
  }
  if (image) return std::make_unique<LockstepSource>(path, board, limits);
  return std::make_unique<LogSource>(path, std::move(reader), board);
}

std::unique_ptr<FrameSource> open_image_run(
    const std::string& path, const sim::BoardProfile& board, const sim::Limits& limits,
    const std::function<std::unique_ptr<RunAttachment>(sim::Simulator&)>& attach) {
  return std::make_unique<LockstepSource>(path, board, limits, attach);
}

ComparedRun run_compared(sim::Simulator& simulator, const sim::Limits& limits,
                         Comparison& comparison, bool check_end,
                         const std::function<bool()>& stop_requested) {
  std::optional<sim::FrameRecord> latched;
  simulator.add_frame_listener([&latched](const sim::FrameRecord& f) { latched = f; });
  for (;;) {
    sim::Limits one_more = limits;
    one_more.frames = simulator.frames().total() + 1;
    if (limits.frames && *limits.frames < *one_more.frames) one_more.frames = limits.frames;
    latched.reset();
    const sim::Stop stop = simulator.run(one_more, stop_requested);
    if (latched) {
      std::optional<Difference> d = comparison.compare(*latched, stop_requested);
      if (d) return {stop, std::move(d)};
      // The slice that latched it may also have been the one the predicate stopped.
      if (comparison.stopped() || stop == sim::Stop::kInterrupted)
        return {sim::Stop::kInterrupted, std::nullopt};
      continue;
    }
    if (stop == sim::Stop::kFault || stop == sim::Stop::kInterrupted) return {stop, std::nullopt};
    // Cut at an arbitrary frame or moment, the rest of the reference is not looked at; where the
    // run ended on its own, at a natural end of the show or without a single frame, it must end.
    if (stop != sim::Stop::kIdle && !check_end && simulator.frames().total() > 0)
      return {stop, std::nullopt};
    std::optional<Difference> d =
        comparison.finish(why_ended(simulator, stop, limits), stop_requested);
    if (comparison.stopped()) return {sim::Stop::kInterrupted, std::nullopt};
    return {stop, std::move(d)};
  }
}

}  // namespace compare
