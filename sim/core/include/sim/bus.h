#pragma once
// The board's peripheral pages behind the core. The port page is mapped as a read-only image of the
// port registers (Ports::page()): loads run in generated code and stores reach the core's trapped
// store event, which applies them to the port model. Every other page is one small model with a
// base, a size, reads and writes, called on every access.
#include <cstdint>
#include <span>
#include <vector>

#include "sim/cpu.h"
#include "sim/peripheral.h"
#include "sim/ports.h"

namespace sim {

class Bus {
 public:
  // `ports` and `pages` are owned by the caller, which outlives the bus.
  Bus(Ports& ports, std::span<Peripheral* const> pages);

  // Maps every page into the core; call before the core's fault hooks.
  void map(Cpu& cpu);
  // The page holding `address` (not the port page), or nullptr.
  Peripheral* at(std::uint32_t address) const;

 private:
  Ports& ports_;
  std::vector<Peripheral*> pages_;
};

}  // namespace sim
