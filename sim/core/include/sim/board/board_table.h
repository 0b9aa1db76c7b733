#pragma once
// The board table: one row per board, and the only place a board is written in the simulator.
// Detection, the command line's board choices, the summary, the live view, the timeline and the
// pin agreement check with the firmware's pin headers all read it. A board's name is what an
// image's firmware_image() declaration names (BOARD), its link routine what detection looks for.
#include "sim/board/board_row.h"

namespace sim {

inline constexpr BoardProfile kBoardTable[] = {
    // name, link routine, driver kind and count, LEDs and their layout, then the link lines' pins
    {"trio", "SendGSData", chain::DriverKind::kSixteenChannel, 3, 16, planar,
     link_lines({.data = {3, 6}, .shift_clock = {5, 1}, .latch = {5, 0}, .blank = {2, 3},
                 .mode = PinRef{3, 7}})},
    {"duo", "SendData", chain::DriverKind::kTwentyFourChannel, 2, 16, interleaved,
     link_lines({.data = {6, 4}, .shift_clock = {6, 5}, .latch = {5, 5}, .blank = {5, 4}})},
    {"single", "sentdata", chain::DriverKind::kTwentyFourChannel, 1, 8, interleaved,
     link_lines({.data = {6, 4}, .shift_clock = {6, 5}, .latch = {5, 5}, .blank = {5, 4}})},
};

}  // namespace sim
