// The firmware's pin descriptions and the simulator's board table are written apart, so that a
// wrong pin in one is not copied into the other. This file only compiles when every link line of
// every board is on the same port and pin in both.
#include <bit>

#include "board/trio_pins.h"
#include "board/twenty_four_channel_pins.h"
#include "sim/board_pins.h"

namespace {

template <typename Line>
constexpr sim::PinRef pin_of() {
  return {Line::port, std::countr_zero(static_cast<unsigned>(Line::mask))};
}

namespace trio = trio_pins;
constexpr const sim::LinePins& kTrio = sim::board_pins::kTrio;
static_assert(pin_of<trio::DataLine>() == kTrio.data, "trio board: data line");
static_assert(pin_of<trio::ShiftClockLine>() == kTrio.shift_clock, "trio board: shift-clock line");
static_assert(pin_of<trio::LatchLine>() == kTrio.latch, "trio board: latch line");
static_assert(pin_of<trio::BlankLine>() == kTrio.blank, "trio board: blank line");
static_assert(kTrio.mode && pin_of<trio::ModeLine>() == *kTrio.mode, "trio board: mode line");

// duo-effects and single-breath share the 24-channel pins; each board has its own row.
template <const sim::LinePins& kRow>
constexpr bool twenty_four_channel_row_agrees() {
  namespace pins = twenty_four_channel_pins;
  return pin_of<pins::DataLine>() == kRow.data &&
         pin_of<pins::ShiftClockLine>() == kRow.shift_clock &&
         pin_of<pins::LatchLine>() == kRow.latch && pin_of<pins::BlankLine>() == kRow.blank &&
         !kRow.mode;
}
static_assert(twenty_four_channel_row_agrees<sim::board_pins::kDuo>(), "duo board: link lines");
static_assert(twenty_four_channel_row_agrees<sim::board_pins::kSingle>(),
              "single board: link lines");

}  // namespace
