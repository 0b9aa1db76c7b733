#pragma once
// Entries of the vector table and the start-up path.
extern "C" {
// Reset entry: SystemInit, then a branch to the run-time start-up. Never returns.
[[noreturn]] void Reset_Handler();
// Every other exception and interrupt: an endless branch to itself until the next reset.
[[noreturn]] void Default_Handler();
// Register set-up before the globals exist: FPU access, watchdog held, SRAM banks, clock system at
// 3 MHz, flash read buffering off. Uses no global data.
void SystemInit();
// Run-time start-up: FPU access again, stack pointer, .data and .bss, main(), then the exit loop.
[[noreturn]] void runtime_start();
}
