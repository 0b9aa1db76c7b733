#pragma once
// A frame channel named as the LED and colour it drives on the board: "LED 4 green".
#include <cstddef>
#include <string>

#include "sim/board/board_profile.h"

namespace compare {

std::string channel_name(const sim::BoardProfile& board, std::size_t channel);

}  // namespace compare
