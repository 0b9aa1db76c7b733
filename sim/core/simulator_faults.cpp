// Faults from outside the firmware: a line changed by the wire, a brown-out, a flipped memory bit.
#include "sim/machine/memory_map.h"
#include "sim/simulator.h"

namespace sim {

void Simulator::inject_line(chain::Line line, bool level, std::uint64_t cycle) {
  pins_.inject({cycle, line, level, instructions(), cpu_.reg(Cpu::kPc)});
}

void Simulator::brown_out(const Snapshot& at_reset, bool drivers_keep_values) {
  const BlockClock::Access at{cycles(), instructions(), cpu_.reg(Cpu::kPc)};
  cpu_.restore(std::get<Cpu::State>(at_reset));
  // The core takes SP and its reset vector from the vector table as it is now.
  std::uint8_t table[8] = {};
  if (cpu_.read(memory_map::kFlashBase, table)) {
    const auto word = [&](int i) {
      return static_cast<std::uint32_t>(table[i] | table[i + 1] << 8 | table[i + 2] << 16 | table[i + 3] << 24);
    };
    cpu_.set_reg(13, word(0));
    cpu_.set_reg(Cpu::kPc, word(4) & ~1u);
  }
  system_.restore(std::get<SystemPeripherals::State>(at_reset));
  bus_.refresh_copies();
  time_.change(at.cycle, std::get<TimeBase::State>(at_reset).mclk_hz);
  pins_.reset_ports(std::get<Ports::State>(std::get<PinPath::State>(at_reset)), at);
  if (!drivers_keep_values) chain_.power_loss();
  show_.restart(at.cycle, seconds());
  clock_.forget_resume();
}

bool Simulator::flip_memory_bit(std::uint32_t address, unsigned bit) {
  if (!(memory_map::in_flash(address) || memory_map::in_sram(address)) || bit > 7) return false;
  std::uint8_t byte[1] = {};
  if (!cpu_.read(address, byte)) return false;
  byte[0] = static_cast<std::uint8_t>(byte[0] ^ (1u << bit));
  if (!cpu_.write(address, byte)) return false;
  // Code translated from the old byte would still run it.
  if (memory_map::in_flash(address, 1)) cpu_.flush_code(address, address + 1);
  return true;
}

}  // namespace sim
