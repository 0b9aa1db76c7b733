/*
 * Instantiates the shared frame template for one driver on the same four pins as SendData, with
 * both optional link settings turned off.
 */
#include "board/twenty_four_channel_pins.h"
#include "link/twenty_four_channel_frame.h"
#include "link/twenty_four_channel_link.h"

namespace {
constexpr twenty_four_channel::LinkSettings kSingleDriver{
    .drivers = 1, .clock_low_after_last_bit = false, .blank_around_latch = false};
}  // namespace

void sentdata(const int* temp) {
  using namespace twenty_four_channel_pins;
  twenty_four_channel::send_frame<DataLine, ShiftClockLine, LatchLine, BlankLine, kSingleDriver>(
      temp);
}
