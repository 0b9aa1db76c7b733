#pragma once
// The board's peripheral pages behind the core: each page is one small model with a base, a size,
// reads and writes; the bus maps them all into the core in one loop. A page that keeps a read-only
// image of its registers (the ports) is mapped as memory whose loads run in generated code and
// whose stores come to the model; the others are called on every access.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/cpu.h"
#include "sim/peripheral.h"
#include "sim/ports.h"

namespace sim {

class Bus {
 public:
  // The port page first, then `pages` (owned by the caller, which outlives the bus).
  Bus(Ports& ports, std::span<Peripheral* const> pages);

  // Maps every page into the core; call before the core's fault hooks.
  void map(Cpu& cpu);
  // The page holding `address`, or nullptr.
  Peripheral* at(std::uint32_t address) const;

 private:
  std::unique_ptr<Peripheral> port_page_;
  std::vector<Peripheral*> pages_;
};

}  // namespace sim
