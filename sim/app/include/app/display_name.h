#pragma once
// Names from the image as a terminal shows them (the summary, the live view): control characters
// escaped, so that a name cannot move the cursor or ring the bell, and long names cut.
#include <cstddef>
#include <string>
#include <string_view>

namespace boardsim {

// The characters of a summary's name column.
inline constexpr std::size_t kNameColumn = 40;

// `text` (valid UTF-8) with control characters as \xNN (C0 and DEL) or \u00NN (C1), cut to
// `max_chars` characters ending in "..." when longer.
std::string display_name(std::string_view text, std::size_t max_chars = kNameColumn);
// `shown` (from display_name()) padded with spaces to `width` characters, as a table's cell.
std::string padded(std::string_view shown, std::size_t width);
// The same without a length limit, for lines that hold a name among other words.
std::string printable(std::string_view text);

}  // namespace boardsim
