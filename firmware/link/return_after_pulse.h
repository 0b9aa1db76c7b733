#pragma once
// Ends a link routine whose last statement is a pin operation that closes a pulse.
//
// Left as the last statement, that pin operation is compiled as a tail call: the saved registers
// are restored before it (an LDM of several cycles), between the operation that opens the pulse
// and the one that closes it, and the pulse grows by that much. With this after it the call is an
// ordinary call and the restore follows the pulse. It emits no instruction.
[[gnu::always_inline]] inline void return_after_pulse() { asm volatile("" ::: "memory"); }
