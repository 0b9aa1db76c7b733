// The debugger's writes and the machine's snapshots.
#include "sim/memory_map.h"
#include "sim/simulator.h"

namespace sim {

namespace mm = memory_map;

void Simulator::write_register(int index, std::uint32_t value) {
  if (index == Cpu::kPc) {
    value &= ~1u;
    if (value != cpu_.reg(Cpu::kPc)) clock_.forget_resume();
  }
  cpu_.set_reg(index, value);
}

// Stores into the port page go through the port model, as the core's own stores do, so that the
// image loads read stays its model's.
bool Simulator::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  if (!mm::in_range(address, in.size(), mm::kPortPage, mm::kPageSize))
    return cpu_.write(address, in);
  for (std::size_t i = 0; i < in.size(); ++i)
    port_store(address + static_cast<std::uint32_t>(i) - mm::kPortPage, 1, in[i],
               {cycles(), instructions(), cpu_.reg(Cpu::kPc)});
  return true;
}

Snapshot Simulator::save() const {
  return {cpu_.save(),       ports_.save(), system_.save(), chain_.save(),
          clock_.save(),     time_.save(),  router_.save(), show_.save(),
          link_cost_.save(), frames_,       run_.fault(),   run_.idle()};
}

void Simulator::restore(const Snapshot& s) {
  cpu_.restore(s.cpu);
  ports_.restore(s.ports);
  system_.restore(s.system);
  bus_.refresh_copies();
  chain_.restore(s.chain);
  clock_.restore(s.clock);
  time_.restore(s.time);
  router_.restore(s.router);
  show_.restore(s.show);
  link_cost_.restore(s.link_cost);
  frames_ = s.frames;
  run_.restore(s.fault, s.idle);
}

}  // namespace sim
