// trio-white: after reset one dot-correction frame and one grayscale frame with every channel at
// 4000 (all 16 LEDs white), then main returns and the CPU idles in the exit loop.
#include <cstdint>

#include "board/clock_readback.h"
#include "board/trio_board.h"
#include "images/trio_white/trio_white.h"
#include "leds/planar_leds.h"
#include "link/sixteen_channel_link.h"

// Private to this file, yet at file scope, so that a debugger prints them from any frame.
static volatile std::uint32_t aclk, mclk, smclk, hsmclk, bclk;

namespace {
constexpr int kWhite = 4000;
}  // namespace

void Ini_White() {
  int i;
  for (i = 0; i < kLedCount; i++) LED_Set(i, kWhite, kWhite, kWhite);
  SendGSData(GSdata);
}

int main() {
  trio_board::configure_clocks();
  read_back_clocks(aclk, mclk, smclk, hsmclk, bclk);
  trio_board::set_up_pins();
  SendDCData(DCdata1);
  Ini_White();
  return 0;
}
