#pragma once
// The core's accesses to the system peripherals' pages and its calls of ROM routines, and what they
// do to the run: a store the device would reset on is a fault; a change of MCLK is followed by the
// time base, and MCLK left with no running source is a fault.
#include <cstdint>

#include "sim/timing/block_clock.h"
#include "sim/machine/bus.h"
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"
#include "sim/machine/machine.h"
#include "sim/run/run_control.h"
#include "sim/machine/system_peripherals.h"
#include "sim/timing/time_base.h"

namespace sim {

class SystemAccess {
 public:
  // Every part outlives the access.
  SystemAccess(Machine& machine, BlockClock& clock, TimeBase& time, RunControl& run)
      : bus_(machine.bus()), system_(machine.system()), clock_(clock), time_(time), run_(run),
        cpu_(machine.cpu()), image_(machine.image()) {}

  // A load or a store of the running block (no page at `address`: 0 is read, the store dropped).
  std::uint32_t load(std::uint32_t address, unsigned size);
  void store(std::uint32_t address, unsigned size, std::uint32_t value) {
    if (Peripheral* p = bus_.at(address))
      store(*p, address, size, value, clock_.access(true, size));
  }
  // A store as if by the instruction `at` (the debugger's). False when no page holds `address`.
  bool store(std::uint32_t address, unsigned size, std::uint32_t value,
             const BlockClock::Access& at) {
    Peripheral* p = bus_.at(address);
    if (p) store(*p, address, size, value, at);
    return p != nullptr;
  }
  // The firmware calls the ROM routine at `address`.
  void rom_call(std::uint32_t address);

 private:
  // Through the page's model; its copy, for a page served from one, brought up to date.
  void store(Peripheral& p, std::uint32_t address, unsigned size, std::uint32_t value,
             const BlockClock::Access& at);
  void clock_changed(std::uint64_t cycle);

  Bus& bus_;
  SystemPeripherals& system_;
  BlockClock& clock_;
  TimeBase& time_;
  RunControl& run_;
  const Cpu& cpu_;
  const ElfImage& image_;
};

}  // namespace sim
