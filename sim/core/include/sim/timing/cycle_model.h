#pragma once
// Cycle-approximate Cortex-M4 timing of one translated block, decoded once with Capstone.
//
// The model (an estimate, not the silicon): zero-wait-state memory; most instructions 1 cycle;
// single loads 2, or 1 when they pipeline behind another single load (not after a register-offset
// store); +1 for a load whose address register the previous ALU instruction wrote; LDR to PC 5;
// LDRD/STRD 3 and never pipelined; stores 1; LDM/STM/PUSH/POP 1 + registers (+1 when PC is loaded);
// taken branches, calls and other PC writes 2 (pipeline refill of 1); a conditional branch costs 1
// here and 1 more when taken, which the simulator decides from where the next block starts;
// TBB/TBH 6; multiplies, long multiplies 1; SDIV/UDIV a fixed 7 (mid of 2 to 12); VDIV/VSQRT 14;
// VLDR/VSTR 2; other floating-point instructions 1.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/timing/block.h"

namespace sim {

class CycleModel {
 public:
  CycleModel();
  ~CycleModel();
  CycleModel(const CycleModel&) = delete;
  CycleModel& operator=(const CycleModel&) = delete;

  Block decode(std::uint32_t start, std::span<const std::uint8_t> code) const;

 private:
  std::size_t handle_ = 0;  // the disassembler's handle
};

}  // namespace sim
