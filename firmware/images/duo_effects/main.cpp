// duo-effects: after the board set-up, the breathing and chasing show for ever, darkened at the start
// of each pass and between the single-colour breaths and the chases. The 24-channel drivers take no
// dot correction, so nothing is sent before the loop.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/duo_board.h"
#include "effects/breathing.h"
#include "effects/chasing.h"
#include "leds/interleaved_leds.h"

// Private to this file, yet at file scope, so that a debugger prints them from any frame.
static volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;

int main() {
  duo_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  duo_board::set_up_pins();
  for (;;) {
    Ini_Dark();
    breath_fresh_Red();
    breath_fresh_Green();
    breath_fresh_Blue();
    breath_fresh_Yellow();
    breath_fresh_Pink();
    breath_fresh_Teal();
    breath_fresh_White();
    Ini_Dark();
    ChasingEffect_Red();
    ChasingEffect_Green();
    ChasingEffect_Blue();
    ChasingEffect_Custom();
    ChasingEffect_Custom();
    breath_fresh_BreathingWithCorlorChanging();
    ChasingEffect_Wait();
    ChasingEffect_Wait();
  }
}
