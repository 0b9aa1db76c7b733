/*
 * Declares the pin calls whose host definitions update the recorder's model of the port and then
 * log one event, so each call moves the simulated clock by one cycle.
 */
#pragma once
// Host pin operations: each call is recorded (platform_host/recorder.h).
#include <cstdint>

void GPIO_setAsOutputPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins);
void GPIO_setOutputHighOnPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins);
void GPIO_setOutputLowOnPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins);
void GPIO_setAsPeripheralModuleFunctionOutputPin(std::uint_fast8_t selectedPort,
                                                 std::uint_fast16_t selectedPins,
                                                 std::uint_fast8_t mode);
