#pragma once
// Pin operations, with the names of the device peripheral library.
//
// `selectedPort` is the port number 1 to 10; `selectedPins` has bit n set for pin n (pins 0 to 7).
// Every operation leaves the other pins of the port as they were. The level operations are short,
// fixed-length read-modify-writes without waits: their duration is part of the link's bit timing.
//
//   GPIO_setAsOutputPin(port, pins)              plain output, function select cleared, level kept
//   GPIO_setOutputHighOnPin(port, pins)          drive high
//   GPIO_setOutputLowOnPin(port, pins)           drive low
//   GPIO_setAsPeripheralModuleFunctionOutputPin(port, pins, mode)
//                                                output driven by peripheral function `mode` (1 to 3)
//
// @warning Not reentrant: single-threaded use only (no image enables an interrupt).
//
// Real out-of-line functions with C linkage in both backends, chosen by the build: platform/target
// writes the port registers, platform/host records each call for tests.
#include <cstdint>

extern "C" {
void GPIO_setAsOutputPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins);
void GPIO_setOutputHighOnPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins);
void GPIO_setOutputLowOnPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins);
void GPIO_setAsPeripheralModuleFunctionOutputPin(std::uint_fast8_t selectedPort,
                                                 std::uint_fast16_t selectedPins,
                                                 std::uint_fast8_t mode);
}
