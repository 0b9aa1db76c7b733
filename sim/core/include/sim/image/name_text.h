#pragma once
// Names from the image (symbol names) are bytes. valid_utf8() is where they become text: every
// writer after it (frame log, page, picture, summary) can rely on valid UTF-8 and only escapes for
// its own format.
#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// The length of the well-formed UTF-8 sequence at the start of `s` (1 to 4), or 0 when it does not
// start one: overlong forms, surrogates and code points above U+10FFFF are not well formed.
std::size_t utf8_sequence_length(std::string_view s);

// `bytes` with every byte that does not start or continue a well-formed UTF-8 sequence (overlong
// forms, surrogates and code points above U+10FFFF included) replaced by U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace sim
