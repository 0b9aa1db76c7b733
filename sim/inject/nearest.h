#pragma once
// "did you mean": the nearest of some names to one that was typed.
#include <string>
#include <string_view>
#include <vector>

namespace inject {

// "; did you mean NAME?" for the nearest name, when it is nearer the typed one than a rewrite of
// most of it; else "" .
std::string did_you_mean(std::string_view typed, const std::vector<std::string>& names);

}  // namespace inject
