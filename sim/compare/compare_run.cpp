#include "compare/compare_run.h"

#include <fstream>

#include "compare/lockstep_source.h"
#include "compare/log_source.h"

namespace compare {

std::unique_ptr<FrameSource> open_reference(const std::string& path, const sim::BoardProfile& board,
                                            const sim::Limits& limits) {
  char magic[4] = {};
  std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
  if (std::string_view(magic, sizeof magic) ==
      "\x7f"
      "ELF")
    return std::make_unique<LockstepSource>(path, board, limits);
  return std::make_unique<LogSource>(path, board);
}

ComparedRun run_compared(sim::Simulator& simulator, const sim::Limits& limits,
                         Comparison& comparison, bool check_end,
                         const std::function<bool()>& stop_requested) {
  std::optional<sim::FrameRecord> latched;
  simulator.add_frame_listener([&latched](const sim::FrameRecord& f) { latched = f; });
  for (;;) {
    sim::Limits one_more = limits;
    one_more.frames = simulator.frames() + 1;
    if (limits.frames && *limits.frames < *one_more.frames) one_more.frames = limits.frames;
    latched.reset();
    const sim::Stop stop = simulator.run(one_more, stop_requested);
    if (latched) {
      if (std::optional<Difference> d = comparison.compare(*latched)) return {stop, std::move(d)};
      continue;
    }
    if (stop == sim::Stop::kFault || stop == sim::Stop::kInterrupted) return {stop, std::nullopt};
    if (check_end)
      comparison.finish(stop == sim::Stop::kIdle ? simulator.idle_reason()->text()
                                                 : std::string("run limit reached"));
    return {stop, std::nullopt};
  }
}

}  // namespace compare
