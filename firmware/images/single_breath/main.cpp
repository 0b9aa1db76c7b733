// single-breath: board set-up, then the stepped red breath for ever. The first frame after reset is
// the first ramp step.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/single_board.h"
#include "effects/stepped_breath.h"

namespace {
volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;
}  // namespace

int main() {
  single_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  single_board::set_up_pins();
  for (;;) breath_fresh();
}
