/*
 * Connects the CPU's ROM calls, loads and stores to the peripherals, and passes on what they
 * cause. A ROM call or a store can report a fault, which goes to the run control, or a clock
 * change, which goes through clock_changed() to the time base.
 */
#include "sim/machine/system_access.h"

#include <utility>

#include "sim/text/hex_text.h"
#include "sim/machine/rom.h"

namespace sim {

void SystemAccess::rom_call(std::uint32_t address) {
  rom::CallEffect effect =
      rom::call(address, {cpu_.reg(0), cpu_.reg(1), cpu_.reg(2)}, system_, clock_.cycle());
  // Bit 0 of LR is the Thumb flag, cleared here so that the caller is described by its real
  // address.
  if (effect.unknown_entry)
    run_.set_fault(
        std::move(*effect.unknown_entry) + ", called from " + image_.describe(cpu_.reg(14) & ~1u),
        address);
  if (effect.clocks_changed) clock_changed(clock_.block_cycle());
}

std::uint32_t SystemAccess::load(std::uint32_t address, unsigned size) {
  Peripheral* p = bus_.at(address);
  // An address with no peripheral reads as 0 and raises no fault here.
  return p ? p->read(address - p->base(), size, clock_.access(false, size).cycle) : 0;
}

void SystemAccess::store(Peripheral& p, std::uint32_t address, unsigned size, std::uint32_t value,
                         const BlockClock::Access& at) {
  StoreEffect effect = p.write(address - p.base(), size, value, at.cycle);
  if (effect.fault) run_.set_fault(std::move(*effect.fault), at.pc.value_or(0));
  if (effect.clocks_changed) clock_changed(at.cycle);
  // Refreshed after the write, so that the bus picks up the register's new state, even when the
  // write faulted.
  bus_.refresh(address);
}

void SystemAccess::clock_changed(std::uint64_t cycle) {
  time_.change(cycle, system_.page<ClockSystem>().frequency(clock_tree::Signal::kMclk));
  // A clock of 0 Hz gives no time to simulate, so it ends the run as a fault at the current block,
  // or at 0 without one.
  if (time_.mclk_hz() == 0)
    run_.set_fault(
        "MCLK has no running source (CTL1 " + hex_word(system_.page<ClockSystem>().ctl1()) + ")",
        clock_.current() ? clock_.current()->start : 0);
}

}  // namespace sim
