#pragma once
// A 32-bit value as the simulator's messages write it: 0x and eight hex digits.
#include <cstdint>
#include <cstdio>
#include <string>

namespace sim {

inline std::string hex_word(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace sim
