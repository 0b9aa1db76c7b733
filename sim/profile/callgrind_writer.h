#pragma once
// A run's cycle profile in the callgrind format (KCachegrind, callgrind_annotate): events Cycles
// and Instructions, self costs per function and source line, and the calls with their counts and
// inclusive costs.
#include <ostream>
#include <string>
#include <vector>

#include "profile/run_profile.h"
#include "profile/source_prefix.h"

namespace profile {

struct CallgrindOptions {
  std::string command;  // what ran, for the header
  std::vector<SourcePrefix> prefixes;
};

void write_callgrind(std::ostream& out, const RunProfile& run, const CallgrindOptions& options);

}  // namespace profile
