#pragma once
// A pin as a type: its port number and single-pin mask are compile-time constants, so each level
// change is one pin operation with a constant port and mask.
#include <cstdint>

#include "platform/gpio.h"

template <std::uint8_t kPort, std::uint8_t kPin>
struct Pin {
  static_assert(kPort >= 1 && kPort <= 10, "ports are numbered 1 to 10");
  static_assert(kPin <= 7, "pins are numbered 0 to 7");
  static constexpr std::uint8_t port = kPort;
  static constexpr std::uint8_t mask = static_cast<std::uint8_t>(1u << kPin);

  [[gnu::always_inline]] static void high() { GPIO_setOutputHighOnPin(port, mask); }
  [[gnu::always_inline]] static void low() { GPIO_setOutputLowOnPin(port, mask); }
};
