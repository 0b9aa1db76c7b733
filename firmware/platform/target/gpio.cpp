// Target pin operations, out of line as a device library ships them: the port number and mask come
// at run time, the port's register pair from a constant table, and each operation is a 16-bit
// read-modify-write of the pair's register with the mask in the port's byte (odd port low byte,
// even port high byte).
//
// The two level operations are written in assembly so that their length is fixed whatever the
// compiler: 11 instructions each, one path for every port and mask. Their cost is part of every
// link's bit timing.
#include <cstdint>

#include "platform/gpio.h"
#include "platform_backend/registers.h"

extern "C" {
// Base of the register pair of each port, by port number; entry 0 is no port.
extern const std::uintptr_t kGpioPortPair[11];
const std::uintptr_t kGpioPortPair[11] = {
    0,
    reg::port_pair(1), reg::port_pair(2), reg::port_pair(3), reg::port_pair(4), reg::port_pair(5),
    reg::port_pair(6), reg::port_pair(7), reg::port_pair(8), reg::port_pair(9), reg::port_pair(10)};
}

// The assembly below addresses OUT at this offset.
static_assert(reg::kPortOut == 2);

// r0 port, r1 pins. The pins move to the port's byte of the pair (shift 8 for an even port) without
// a branch; then OUT of the pair is read, changed and written back. 11 instructions.
#define PIN_LEVEL_OPERATION(operation)               \
  "movw  r2, #:lower16:kGpioPortPair\n\t"            \
  "movt  r2, #:upper16:kGpioPortPair\n\t"            \
  "ldr   r2, [r2, r0, lsl #2]\n\t" /* the pair */    \
  "and   r3, r0, #1\n\t"           /* odd port */    \
  "eor   r3, r3, #1\n\t"           /* even port */   \
  "lsls  r3, r3, #3\n\t"           /* 0 or 8 */      \
  "lsls  r1, r1, r3\n\t"                             \
  "ldrh  r3, [r2, #2]\n\t"                           \
  operation                                          \
  "strh  r3, [r2, #2]\n\t"                           \
  "bx    lr"

extern "C" [[gnu::naked]] void GPIO_setOutputHighOnPin(std::uint_fast8_t, std::uint_fast16_t) {
  asm(PIN_LEVEL_OPERATION("orrs  r3, r3, r1\n\t"));
}

extern "C" [[gnu::naked]] void GPIO_setOutputLowOnPin(std::uint_fast8_t, std::uint_fast16_t) {
  asm(PIN_LEVEL_OPERATION("bics  r3, r3, r1\n\t"));
}

namespace {

struct PortBits {
  std::uintptr_t pair;
  std::uint16_t bits;  // the pins in the port's byte of the pair's register
};

PortBits port_bits(std::uint_fast8_t port, std::uint_fast16_t pins) {
  const auto shift = (port & 1u) != 0 ? 0u : 8u;
  return {kGpioPortPair[port], static_cast<std::uint16_t>(pins << shift)};
}

// The pins' bits of a register become 1 where `on`, else 0; the other bits stay.
void select(std::uintptr_t address, std::uint16_t bits, bool on) {
  auto& r = reg::u16(address);
  r = static_cast<std::uint16_t>((r & ~bits) | (on ? bits : 0u));
}

}  // namespace

// mode 0 selects no function: the plain output of GPIO_setAsOutputPin.
extern "C" [[gnu::noinline]] void GPIO_setAsPeripheralModuleFunctionOutputPin(std::uint_fast8_t selectedPort,
                                                            std::uint_fast16_t selectedPins,
                                                            std::uint_fast8_t mode) {
  const auto p = port_bits(selectedPort, selectedPins);
  select(p.pair + reg::kPortSel0, p.bits, (mode & 1u) != 0);
  select(p.pair + reg::kPortSel1, p.bits, (mode & 2u) != 0);
  select(p.pair + reg::kPortDir, p.bits, true);
}

extern "C" void GPIO_setAsOutputPin(std::uint_fast8_t selectedPort,
                                    std::uint_fast16_t selectedPins) {
  GPIO_setAsPeripheralModuleFunctionOutputPin(selectedPort, selectedPins, 0);
}
