// trio-effects: after the board set-up, one dot-correction frame, then the breathing and chasing
// show for ever.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/trio_board.h"
#include "effects/breathing.h"
#include "effects/chasing.h"
#include "leds/planar_leds.h"
#include "link/sixteen_channel_link.h"

// Private to this file, yet at file scope, so that a debugger prints them from any frame.
static volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;

int main() {
  trio_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  trio_board::set_up_pins();
  SendDCData(DCdata1);
  for (;;) {
    breath_fresh_Red();
    breath_fresh_Green();
    breath_fresh_Blue();
    breath_fresh_Yellow();
    breath_fresh_Pink();
    breath_fresh_Teal();
    breath_fresh_White();
    breath_fresh_BreathingWithCorlorChanging();
    ChasingEffect_Red();
    ChasingEffect_Green();
    ChasingEffect_Blue();
    ChasingEffect_Custom();
    ChasingEffect_Wait();
  }
}
