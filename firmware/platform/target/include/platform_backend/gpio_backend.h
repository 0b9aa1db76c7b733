/*
 * Turns port numbers and pin masks into changes of a port's output, direction and function-select
 * bytes. A plain output starts at the level its output bit already holds, so a caller that needs a
 * defined first level sets it before making the pin an output.
 */
#pragma once
// Target pin operations: byte read-modify-writes of the port registers. With a constant port and mask
// each level change compiles to a load, an OR or BIC, and a store.
#include <cstdint>

#include "platform_backend/registers.h"

namespace platform::detail {
[[gnu::always_inline]] inline void set_bits(std::uintptr_t address, std::uint_fast16_t bits) {
  auto& r = reg::u8(address);
  r = static_cast<std::uint8_t>(r | bits);
}
[[gnu::always_inline]] inline void clear_bits(std::uintptr_t address, std::uint_fast16_t bits) {
  auto& r = reg::u8(address);
  // The inverted mask is wider than the register, but the loaded byte has zeros above bit 7, so
  // only the named pins change.
  r = static_cast<std::uint8_t>(r & ~bits);
}
}  // namespace platform::detail

[[gnu::always_inline]] inline void GPIO_setAsOutputPin(std::uint_fast8_t selectedPort,
                                                       std::uint_fast16_t selectedPins) {
  using namespace platform::detail;
  // Both select bits are cleared before the direction bit is set, so the pin is plain I/O when it
  // starts to drive. For port 2 the bytes are 0x4000'4C0B, 0x4000'4C0D and 0x4000'4C05.
  clear_bits(reg::port_register(selectedPort, reg::kPortSel0), selectedPins);
  clear_bits(reg::port_register(selectedPort, reg::kPortSel1), selectedPins);
  set_bits(reg::port_register(selectedPort, reg::kPortDir), selectedPins);
}

[[gnu::always_inline]] inline void GPIO_setOutputHighOnPin(std::uint_fast8_t selectedPort,
                                                           std::uint_fast16_t selectedPins) {
  platform::detail::set_bits(reg::port_register(selectedPort, reg::kPortOut), selectedPins);
}

[[gnu::always_inline]] inline void GPIO_setOutputLowOnPin(std::uint_fast8_t selectedPort,
                                                          std::uint_fast16_t selectedPins) {
  platform::detail::clear_bits(reg::port_register(selectedPort, reg::kPortOut), selectedPins);
}

[[gnu::always_inline]] inline void GPIO_setAsPeripheralModuleFunctionOutputPin(
    std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins, std::uint_fast8_t mode) {
  using namespace platform::detail;
  const auto sel0 = reg::port_register(selectedPort, reg::kPortSel0);
  const auto sel1 = reg::port_register(selectedPort, reg::kPortSel1);
  // Bit 0 of mode goes to SEL0 and bit 1 to SEL1; higher bits are ignored.
  if ((mode & 1u) != 0) set_bits(sel0, selectedPins); else clear_bits(sel0, selectedPins);
  if ((mode & 2u) != 0) set_bits(sel1, selectedPins); else clear_bits(sel1, selectedPins);
  set_bits(reg::port_register(selectedPort, reg::kPortDir), selectedPins);
}
