#pragma once
// The known name nearest a mistyped one, for "did you mean ...?" in messages.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// The number of single-character insertions, deletions and substitutions that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The name of `known` nearest `typed`, when it is nearer than a rewrite of most of `typed`.
std::optional<std::string> nearest_name(std::string_view typed,
                                        const std::vector<std::string>& known);

}  // namespace sim
