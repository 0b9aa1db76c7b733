/*
 * Makes text fit for a terminal by escaping control characters and cutting what is too long.
 * shown_characters() splits the UTF-8 text into one string per character, which display_name()
 * measures and joins; padded() then fills the result up to a column.
 */
#include "app/display_name.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace boardsim {
namespace {

// Each character of `text` as it is shown.
std::vector<std::string> shown_characters(std::string_view text) {
  std::vector<std::string> out;
  char buf[8];
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string_view c = text.substr(i, n);
    i += n;
    if (lead < 0x20 || lead == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", lead);
      out.emplace_back(buf);
    } else if (lead == 0xC2 && c.size() == 2 && static_cast<unsigned char>(c[1]) < 0xA0) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c[1]));
      out.emplace_back(buf);
    } else {
      out.emplace_back(c);
    }
  }
  return out;
}

}  // namespace

std::string display_name(std::string_view text, std::size_t max_chars) {
  const std::vector<std::string> chars = shown_characters(text);
  std::size_t width = 0;
  // An escape counts by its length (\x1b is 4), a lone backslash or a multi-byte character as 1.
  for (const std::string& c : chars) width += c.size() > 1 && c[0] == '\\' ? c.size() : 1;
  std::string out;
  if (width <= max_chars) {
    for (const std::string& c : chars) out += c;
    return out;
  }
  constexpr std::string_view kEllipsis = "...";
  // With 40 characters allowed, 37 are left for the text before the dots.
  const std::size_t room = max_chars > kEllipsis.size() ? max_chars - kEllipsis.size() : 0;
  std::size_t used = 0;
  for (const std::string& c : chars) {
    const std::size_t w = c.size() > 1 && c[0] == '\\' ? c.size() : 1;
    // An escape that does not fit whole is dropped whole.
    if (used + w > room) break;
    out += c;
    used += w;
  }
  return out + std::string(kEllipsis);
}

std::string padded(std::string_view shown, std::size_t width) {
  std::size_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are skipped, so "é" counts once.
  for (const char c : shown) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  std::string out(shown);
  if (chars < width) out.append(width - chars, ' ');
  return out;
}

std::string printable(std::string_view text) {
  return display_name(text, std::numeric_limits<std::size_t>::max());
}

}  // namespace boardsim
