#pragma once
// A run's call stacks collapsed into lines weighted by cycles (`effect;caller;callee cycles`) for
// flame graphs. The root frame is the effect running (a function main called that is in the
// timeline); other stacks through main start at main, stacks before main at the first function.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "profile/run_profile.h"

namespace profile {

// Each stack, its frames joined by ';', with its cycles.
std::map<std::string, std::uint64_t> folded_stacks(const RunProfile& run,
                                                   const std::vector<std::string>& effects);

void write_folded(std::ostream& out, const RunProfile& run,
                  const std::vector<std::string>& effects);

}  // namespace profile
