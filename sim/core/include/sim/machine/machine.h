#pragma once
// The machine's wiring: the core, the board's memories, the system pages at the bases their list
// gives (SystemPeripherals), the port page, and the pin path from the port pins to the driver
// chain, with the sinks it attaches to the line changes (the link's cost on the lines as the
// firmware drives them, the chain on the wire). It builds them in order, maps every page and
// memory into the core (the bus maps the list), hooks the core's blocks, ROM calls and faults, and
// starts the core at the image's reset vector.
//
// The core's events go to `events` and its hot hooks to `hot`, which the caller binds to its own
// members (Cpu::HotHooks::bind), so that they stay direct calls.
#include <cstdint>
#include <span>

#include "chain/driver_chain.h"
#include "sim/board/board_profile.h"
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"
#include "sim/machine/bus.h"
#include "sim/machine/pin_path.h"
#include "sim/machine/system_peripherals.h"
#include "sim/run/link_cost.h"

namespace sim {

class Machine {
 public:
  // `image`, `board` and `events` outlive the machine. Throws std::runtime_error when the engine
  // cannot be set up or map the memories.
  Machine(const ElfImage& image, const BoardProfile& board, CpuEvents& events,
          const Cpu::HotHooks& hot);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const ElfImage& image() const { return image_; }
  const BoardProfile& board() const { return board_; }
  Cpu& cpu() { return cpu_; }
  const Cpu& cpu() const { return cpu_; }
  Bus& bus() { return bus_; }
  const Bus& bus() const { return bus_; }
  SystemPeripherals& system() { return system_; }
  const SystemPeripherals& system() const { return system_; }
  chain::DriverChain& chain() { return chain_; }
  const chain::DriverChain& chain() const { return chain_; }
  PinPath& pins() { return pins_; }
  const PinPath& pins() const { return pins_; }
  LinkCost& link_cost() { return link_cost_; }
  const LinkCost& link_cost() const { return link_cost_; }

  // Memory as it is, a peripheral page as loads see it, without their effects (nothing logged):
  // false, with `out` partly filled, at a byte that neither holds.
  bool read(std::uint32_t address, std::span<std::uint8_t> out) const;
  // Inverts bit `bit` (0 to 7) of the byte at `address` in flash or SRAM; false outside them.
  bool flip_memory_bit(std::uint32_t address, unsigned bit);
  // The core back to `at_reset`, then SP and PC from the vector table as it is now.
  void restart_core(const Cpu::State& at_reset);

 private:
  const ElfImage& image_;
  const BoardProfile& board_;
  SystemPeripherals system_;
  chain::DriverChain chain_;
  Cpu cpu_;
  LinkCost link_cost_;
  PinPath pins_;
  Bus bus_;
};

}  // namespace sim
