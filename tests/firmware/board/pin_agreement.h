#pragma once
// What the generated pin agreement check (pin_agreement.cmake) asks of each link line: is the
// firmware's pin type the board table row's pin, or do both lack the line?
#include <bit>
#include <cstddef>
#include <optional>
#include <string_view>

#include "sim/board/board_profile.h"

namespace pin_agreement {

// A firmware pin type (board/pin.h) as the board table writes a pin; empty for anything that is
// not one pin (a line the header lacks).
template <typename FirmwarePin>
constexpr std::optional<sim::PinRef> pin_of() {
  if constexpr (requires {
                  FirmwarePin::port;
                  FirmwarePin::mask;
                }) {
    const unsigned mask = FirmwarePin::mask;
    if (std::has_single_bit(mask)) return sim::PinRef{FirmwarePin::port, std::countr_zero(mask)};
  }
  return std::nullopt;
}

constexpr bool has_board(std::string_view board) { return sim::board_from_name(board).has_value(); }

template <typename FirmwarePin>
constexpr bool agrees(std::string_view board, chain::Line line) {
  const std::optional<sim::BoardKind> kind = sim::board_from_name(board);
  return kind && pin_of<FirmwarePin>() == sim::profile(*kind).lines[static_cast<std::size_t>(line)];
}

}  // namespace pin_agreement
