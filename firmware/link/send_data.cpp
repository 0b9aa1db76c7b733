/*
 * Sends a frame to two drivers by instantiating the shared frame template with pins and link
 * settings that are fixed at compile time.
 */
#include "board/twenty_four_channel_pins.h"
#include "link/twenty_four_channel_frame.h"
#include "link/twenty_four_channel_link.h"

namespace {
constexpr twenty_four_channel::LinkSettings kDuoChain{
    .drivers = 2, .clock_low_after_last_bit = true, .blank_around_latch = true};
}  // namespace

void SendData(const int* temp) {
  using namespace twenty_four_channel_pins;
  twenty_four_channel::send_frame<DataLine, ShiftClockLine, LatchLine, BlankLine, kDuoChain>(temp);
}
