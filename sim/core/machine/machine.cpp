#include "sim/machine/machine.h"

#include "sim/machine/board_memory.h"
#include "sim/machine/memory_map.h"
#include "sim/machine/rom.h"

namespace sim {

namespace mm = memory_map;

Machine::Machine(const ElfImage& image, const BoardProfile& board, CpuEvents& events,
                 const Cpu::HotHooks& hot)
    : image_(image),
      board_(board),
      chain_(board.driver, board.drivers),
      cpu_(events, hot),
      pins_(board, cpu_, PinSinks<LinkCost>(link_cost_), PinSinks<chain::DriverChain>(chain_)),
      bus_(pins_.ports(), system_.pages()) {
  // The port page's store hook first: the engine tries the hooks of a trapped store in the order
  // they were added, and port stores outnumber SRAM's.
  bus_.map(cpu_);
  load_memories(cpu_, image_);
  cpu_.hook_blocks(1, 0);
  cpu_.hook_code(CodeHook::kRom, rom::kRoutineArea, rom::kRoutineAreaEnd - 1);
  cpu_.hook_faults();
  cpu_.set_reg(13, image_.initial_sp());
  cpu_.set_reg(Cpu::kPc, image_.reset_vector() & ~1u);
}

bool Machine::read(std::uint32_t address, std::span<std::uint8_t> out) const {
  if (mm::in_memory(address, out.size())) return cpu_.read(address, out);
  return bus_.peek(address, out);
}

bool Machine::flip_memory_bit(std::uint32_t address, unsigned bit) {
  if (!(mm::in_flash(address) || mm::in_sram(address)) || bit > 7) return false;
  std::uint8_t byte[1] = {};
  if (!cpu_.read(address, byte)) return false;
  byte[0] = static_cast<std::uint8_t>(byte[0] ^ (1u << bit));
  if (!cpu_.write(address, byte)) return false;
  // Code translated from the old byte would still run it.
  if (mm::in_flash(address, 1)) cpu_.flush_code(address, address + 1);
  return true;
}

void Machine::restart_core(const Cpu::State& at_reset) {
  cpu_.restore(at_reset);
  std::uint8_t table[8] = {};
  if (cpu_.read(mm::kFlashBase, table)) {
    const auto word = [&](int i) {
      return static_cast<std::uint32_t>(table[i] | table[i + 1] << 8 | table[i + 2] << 16 |
                                        table[i + 3] << 24);
    };
    cpu_.set_reg(13, word(0));
    cpu_.set_reg(Cpu::kPc, word(4) & ~1u);
  }
}

}  // namespace sim
