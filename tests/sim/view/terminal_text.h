#pragma once
// What a terminal shows of the view's output: its escape sequences (ESC [ ... letter) removed.
#include <cctype>
#include <string>

inline std::string visible(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\x1b') {
      out += s[i];
      continue;
    }
    i += 2;  // ESC [
    while (i < s.size() && !std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
  }
  return out;
}
