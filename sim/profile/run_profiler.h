#pragma once
// boardsim's --coverage and --profile: one simulator's run tallied from its clock while this lives,
// then written as an lcov tracefile, a callgrind profile or collapsed stacks.
#include <functional>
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

enum class ProfileFormat { kCallgrind, kFolded };
// The format that --profile FILE asks for by its ending (.callgrind, .folded); nullopt: neither.
std::optional<ProfileFormat> profile_format(const std::string& path);

// An error message when `output` names one of `others` (inputs, or other outputs), else empty.
std::string output_clash(const std::string& output, const std::vector<std::string>& others);

// Writes a whole output file; returns an error message, empty when written.
using WriteFile = std::function<std::string(const std::string& path,
                                            const std::function<void(std::ostream&)>& write)>;
// Writes beside `path` and renames the file into place once complete and every write succeeded.
std::string write_beside(const std::string& path, const std::function<void(std::ostream&)>& write);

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

  std::string write_coverage(const std::string& path, const std::vector<SourcePrefix>& prefixes,
                             const WriteFile& write = write_beside) const;
  std::string write_profile(const std::string& path, const std::vector<SourcePrefix>& prefixes,
                            const std::string& command,
                            const WriteFile& write = write_beside) const;

 private:
  sim::Simulator& simulator_;
  SourceLines lines_;
  CodeMap code_;
  RunProfile run_;
};

}  // namespace profile
