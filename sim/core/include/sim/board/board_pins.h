#pragma once
// The pins of a board's link lines, as a board table row writes them (board_table.h), and as the
// row keeps them: one entry per chain::Line. A compile-time check holds each row against the
// firmware's own pin header (firmware/board/), which is written apart.
#include <array>
#include <cstddef>
#include <optional>

#include "chain/driver_chain.h"

namespace sim {

struct PinRef {
  int port;  // 1 to 10
  int pin;   // 0 to 7
  friend constexpr bool operator==(PinRef, PinRef) = default;
};

struct LinePins {
  PinRef data;
  PinRef shift_clock;
  PinRef latch;
  PinRef blank;
  std::optional<PinRef> mode = std::nullopt;  // dot correction or grayscale: 16-channel drivers only
};

// A board's pin of each link line, indexed by chain::Line; empty for a line the board lacks.
using LineTable = std::array<std::optional<PinRef>, chain::kLineCount>;

constexpr LineTable link_lines(const LinePins& pins) {
  constexpr auto at = [](chain::Line l) { return static_cast<std::size_t>(l); };
  LineTable lines{};
  lines[at(chain::Line::kData)] = pins.data;
  lines[at(chain::Line::kShiftClock)] = pins.shift_clock;
  lines[at(chain::Line::kLatch)] = pins.latch;
  lines[at(chain::Line::kBlank)] = pins.blank;
  lines[at(chain::Line::kMode)] = pins.mode;
  return lines;
}

}  // namespace sim
