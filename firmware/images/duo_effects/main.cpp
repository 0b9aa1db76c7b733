// Board set-up only; the light program follows.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/duo_board.h"

namespace {
volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;
}  // namespace

int main() {
  duo_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  duo_board::set_up_pins();
  return 0;
}
