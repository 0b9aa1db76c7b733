#pragma once
// The pins of each board's link lines, as compile-time data: the board table (board_profile.cpp)
// is built from them, and a compile-time check holds them against the firmware's own pin
// descriptions (firmware/board/), which are written apart.
#include <optional>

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
  std::optional<PinRef> mode;  // dot correction or grayscale: the 16-channel drivers only
};

namespace board_pins {
inline constexpr LinePins kTrio{{3, 6}, {5, 1}, {5, 0}, {2, 3}, PinRef{3, 7}};
inline constexpr LinePins kDuo{{6, 4}, {6, 5}, {5, 5}, {5, 4}, std::nullopt};
inline constexpr LinePins kSingle = kDuo;  // the same 24-channel link on the same pins
}  // namespace board_pins

}  // namespace sim
