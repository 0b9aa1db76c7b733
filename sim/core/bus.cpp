/*
 * Maps the port page and the peripherals' pages into the core, and finds the peripheral that
 * covers an address.
 */
#include "sim/bus.h"

#include "sim/memory_map.h"

namespace sim {

namespace mm = memory_map;

Bus::Bus(Ports& ports, std::span<Peripheral* const> pages)
    : ports_(ports), pages_(pages.begin(), pages.end()) {}

void Bus::map(Cpu& cpu) {
  cpu.map_store_trapped(mm::kPortPage, mm::kPageSize, ports_.page(), "ports");
  for (Peripheral* p : pages_) cpu.map_mmio(p->base(), p->size(), p->name());
}

Peripheral* Bus::at(std::uint32_t address) const {
  // The unsigned difference wraps for an address below the base, so one comparison checks both
  // bounds.
  for (Peripheral* p : pages_)
    if (address - p->base() < p->size()) return p;
  return nullptr;
}

}  // namespace sim
