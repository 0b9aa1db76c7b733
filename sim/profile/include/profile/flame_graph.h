#pragma once
// A run's call stacks as a flame graph: one self-contained SVG (no script, no external file), the
// whole run at the bottom, above it the effects (and main, and the reset handler before main) as
// roots, each function above its caller, every frame as wide as its cycles, its name and cycles in
// its tooltip.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "profile/run_profile.h"

namespace profile {

// `text` for an SVG element or attribute: markup characters as references, control characters
// (names from the image may hold them) as '?'.
std::string svg_text(std::string_view text);

void write_flame_graph(std::ostream& out, const RunProfile& run,
                       const std::vector<std::string>& effects, const std::string& title);

}  // namespace profile
