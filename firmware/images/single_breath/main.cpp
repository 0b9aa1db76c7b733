// single-breath: board set-up, then the stepped red breath for ever. The first frame after reset is
// the first ramp step.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/single_board.h"
#include "effects/stepped_breath.h"

// Private to this file, yet at file scope, so that a debugger prints them from any frame.
static volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;

int main() {
  single_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  single_board::set_up_pins();
  for (;;) breath_fresh();
}
