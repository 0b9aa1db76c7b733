/*
 * Ties a run tally to a simulator's clock for as long as one object lives, then hands the tally to
 * the writer for the wanted output. Construction goes from line table to code map to tally, each
 * built on the one before, and hooks the clock last. The write methods are const and take the
 * tally as it stands, so one run can feed several outputs.
 */
#include "profile/run_profiler.h"

#include <algorithm>
#include <filesystem>

#include "callgrind_writer.h"
#include "folded_writer.h"
#include "lcov_writer.h"
#include "profile/flame_graph.h"

namespace profile {

std::optional<ProfileFormat> profile_format(const std::string& path) {
  // Only the part from the last dot counts, case included: "a.b.folded" is kFolded, "a.FOLDED"
  // gives nullopt.
  const std::string ending = std::filesystem::path(path).extension().string();
  if (ending == ".callgrind") return ProfileFormat::kCallgrind;
  if (ending == ".folded") return ProfileFormat::kFolded;
  if (ending == ".svg") return ProfileFormat::kFlameGraph;
  return std::nullopt;
}

RunProfiler::RunProfiler(const std::string& image_path, sim::Simulator& simulator)
    : simulator_(simulator),
      lines_(SourceLines::load(image_path)),
      code_(simulator.image(), lines_),
      run_(code_) {
  simulator_.set_clock_observer(&run_);
}

// The observer is a member of this object, so the simulator must let go of it before the members
// are destroyed.
RunProfiler::~RunProfiler() { simulator_.set_clock_observer(nullptr); }

std::vector<std::string> RunProfiler::effects() const {
  std::vector<std::string> out;
  // An effect shown twice keeps its first place: segments A, B, A give A, B.
  for (const sim::EffectSegment& s : simulator_.show().segments())
    if (std::find(out.begin(), out.end(), s.effect) == out.end()) out.push_back(s.effect);
  return out;
}

void RunProfiler::write_coverage(std::ostream& out,
                                 const std::vector<SourcePrefix>& prefixes) const {
  write_lcov(out, run_, {effects(), prefixes});
}

void RunProfiler::write_profile(std::ostream& out, ProfileFormat format,
                                const std::vector<SourcePrefix>& prefixes,
                                const std::string& command) const {
  if (format == ProfileFormat::kFolded)
    write_folded(out, run_, effects());
  else if (format == ProfileFormat::kFlameGraph)
    write_flame_graph(out, run_, effects(),
                      "Cycles of " + std::filesystem::path(command).filename().string() +
                          ", by call stack, the effects as roots");
  else
    write_callgrind(out, run_, {command, prefixes});
}

}  // namespace profile
