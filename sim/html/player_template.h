#pragma once
// The player page (player.html), built into the program; "@SHOW_DATA@" marks where the show goes.
#include <string_view>

namespace html {

extern const std::string_view kPlayerTemplate;

}  // namespace html
