#pragma once
// Opening the emulation engine as a Cortex-M4 (not the M33 that the M-class mode selects).
struct uc_struct;

namespace sim {

// Throws std::runtime_error when the engine or the CPU model cannot be set up.
uc_struct* open_cortex_m4();

}  // namespace sim
