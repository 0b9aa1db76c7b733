#pragma once
// A pin as a type: its port number and single-pin mask are compile-time constants, so each level
// change is one pin operation with a constant port and mask.
//
// A board's pin header, board/<name>.h, declares its pins in namespace <name>; its link lines are
// DataLine, ShiftClockLine, LatchLine, BlankLine and (16-channel drivers) ModeLine, the names the
// pin agreement check with the simulator's board table reads.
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

// The function select of a pin driven by its first peripheral function.
inline constexpr std::uint8_t kPrimaryFunction = 1;

// Pins of one port, set up in one call: the port and the mask come from the pins, and pins of
// different ports do not compile, so a pin moved to another port is set up on its own.
template <typename First, typename... Others>
struct PortPins {
  static_assert(((Others::port == First::port) && ...), "pins set up in one call share a port");
  static constexpr std::uint8_t port = First::port;
  static constexpr std::uint8_t mask = static_cast<std::uint8_t>((First::mask | ... | Others::mask));

  [[gnu::always_inline]] static void set_as_output() { GPIO_setAsOutputPin(port, mask); }
  [[gnu::always_inline]] static void low() { GPIO_setOutputLowOnPin(port, mask); }
  [[gnu::always_inline]] static void set_as_peripheral_output(std::uint8_t function) {
    GPIO_setAsPeripheralModuleFunctionOutputPin(port, mask, function);
  }
};
