#pragma once
// Step (b) of every image's board set-up: the five clock frequencies read back into the image's own
// volatile globals, in this order. Nothing reads them; they are there for a debugger.
#include <cstdint>

#include "platform/clock.h"

inline void read_back_clocks(volatile std::uint32_t& aclk, volatile std::uint32_t& mclk,
                             volatile std::uint32_t& smclk, volatile std::uint32_t& hsmclk,
                             volatile std::uint32_t& bclk) {
  aclk = CS_getACLK();
  mclk = CS_getMCLK();
  smclk = CS_getSMCLK();
  hsmclk = CS_getHSMCLK();
  bclk = CS_getBCLK();
}
