#pragma once
// The diff page (diff_page.html), built into the program; "@DIFF_DATA@" marks where the diff goes.
#include <string_view>

namespace diff {

extern const std::string_view kDiffTemplate;

}  // namespace diff
