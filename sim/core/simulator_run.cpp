// The debugger's reads and writes and the machine's snapshots.
#include <type_traits>

#include "sim/machine/memory_map.h"
#include "sim/machine/saved_state.h"
#include "sim/simulator.h"

namespace sim {

namespace mm = memory_map;

void Simulator::write_register(int index, std::uint32_t value) {
  if (index == Cpu::kPc) {
    value &= ~1u;
    if (value != machine_.cpu().reg(Cpu::kPc)) clock_.forget_resume();
  }
  machine_.cpu().set_reg(index, value);
}

// Memory is written as it is; a peripheral page takes the stores the core would make, through its
// model and with their effects, so that loads then read what the models hold. A store that reaches
// neither memory nor a modelled page is refused, and the stores after it are not made.
bool Simulator::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  if (mm::in_memory(address, in.size())) return machine_.cpu().write(address, in);
  const BlockClock::Access at{cycles(), instructions(), machine_.cpu().reg(Cpu::kPc)};
  return as_stores(address, in, [&](std::uint32_t a, unsigned size, std::uint32_t value) {
    if (a - mm::kPortPage >= mm::kPageSize) return system_access_.store(a, size, value, at);
    machine_.pins().store(a - mm::kPortPage, size, value, at);
    return true;
  });
}

Snapshot Simulator::save() const {
  // A snapshot is exactly the States of the parts listed.
  static_assert(std::is_same_v<States<decltype(parts_of(*this))>, Snapshot>);
  return save_parts(parts_of(*this));
}

// The parts, then the pages' copies the port page's engine page holds for loads.
void Simulator::restore(const Snapshot& s) {
  restore_parts(parts_of(*this), s);
  machine_.bus().refresh_copies();
}

}  // namespace sim
