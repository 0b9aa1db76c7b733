#pragma once
// A run's coverage as an lcov tracefile: one test (TN) per effect, the rest of the run as `main`.
#include <ostream>
#include <string>
#include <vector>

#include "profile/run_profile.h"
#include "profile/source_prefix.h"

namespace profile {

struct CoverageOptions {
  // The effects of the run's timeline, in order (a function main called that sent no frame counts
  // as main).
  std::vector<std::string> effects;
  std::vector<SourcePrefix> prefixes;
};

// Per source file of the image: functions and their entries (FN, FNDA), conditional branches taken
// and not taken (BRDA: the block number is the branch's address, branch 0 taken, 1 not taken) and
// lines (DA: how often control entered the line, as gcov counts it; see LineEntries).
void write_lcov(std::ostream& out, const RunProfile& run, const CoverageOptions& options);

// The test name of the effect a block ran in, as write_lcov groups them.
std::string test_name(const RunProfile& run, int effect, const std::vector<std::string>& effects);

}  // namespace profile
