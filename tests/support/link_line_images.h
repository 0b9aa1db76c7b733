#pragma once
// Small images that drive the trio board's link lines, for the tests of what records pin changes,
// and a run bound in cycles.
#include <cstdint>

#include "synthetic_image.h"

namespace sim_test {

// Sets P3.6 (the trio board's data line) as an output and toggles it for ever, one change a loop.
inline sim::ElfImage toggling_data_line() {
  return image(Code()
                   .movw(1, 0x4C20)
                   .movt(1, 0x4000)
                   .h(0x2040)    // movs r0, #0x40
                   .h(0x7108)    // strb r0, [r1, #4]: DIR
                   .h(0x788A)    // ldrb r2, [r1, #2]: OUT
                   .h(0x4042)    // eors r2, r0
                   .h(0x708A)    // strb r2, [r1, #2]
                   .h(0xE7FB));  // b to the ldrb
}

inline sim::Limits cycles(std::uint64_t n) {
  sim::Limits l;
  l.cycles = n;
  return l;
}

}  // namespace sim_test
