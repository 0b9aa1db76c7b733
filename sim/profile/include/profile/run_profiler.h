#pragma once
// boardsim's --coverage and --profile: one simulator's run tallied from its clock while this lives,
// then written as an lcov tracefile, a callgrind profile or collapsed stacks.
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "profile/code_map.h"
#include "profile/run_profile.h"
#include "profile/source_lines.h"
#include "profile/source_prefix.h"
#include "sim/simulator.h"

namespace profile {

enum class ProfileFormat { kCallgrind, kFolded, kFlameGraph };
// The format that --profile FILE asks for by its ending (.callgrind, .folded, .svg); nullopt: none.
std::optional<ProfileFormat> profile_format(const std::string& path);

class RunProfiler {
 public:
  // Reads the image's line table (throws std::runtime_error when it has none) and hooks the clock.
  RunProfiler(const std::string& image_path, sim::Simulator& simulator);
  ~RunProfiler();
  RunProfiler(const RunProfiler&) = delete;
  RunProfiler& operator=(const RunProfiler&) = delete;

  const RunProfile& run() const { return run_; }
  // The names of the run's effects, in the timeline's order, each once.
  std::vector<std::string> effects() const;

  // The run so far as an lcov tracefile.
  void write_coverage(std::ostream& out, const std::vector<SourcePrefix>& prefixes) const;
  // The run so far as a profile in `format`; `command` is what ran, for a callgrind header.
  void write_profile(std::ostream& out, ProfileFormat format,
                     const std::vector<SourcePrefix>& prefixes, const std::string& command) const;

 private:
  sim::Simulator& simulator_;
  SourceLines lines_;
  CodeMap code_;
  RunProfile run_;
};

}  // namespace profile
