// Board set-up only; the light program follows.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/single_board.h"

namespace {
volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;
}  // namespace

int main() {
  single_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  single_board::set_up_pins();
  return 0;
}
