#pragma once
// Cycle-approximate Cortex-M4 timing of one translated block, decoded once with Capstone: each
// instruction costs what the table in sim/cycle_costs.h gives it (an estimate, not the silicon).
// A conditional exit is costed as not taken; the clock adds the taken cycle from where the next
// block starts.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/image/disassembler.h"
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
  Disassembler disassembler_;
};

}  // namespace sim
