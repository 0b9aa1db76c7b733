// The core's events other than blocks and port stores: ROM routines, system register accesses,
// faulting accesses and exceptions.
#include <utility>

#include "sim/fault_causes.h"
#include "sim/hex_text.h"
#include "sim/rom.h"
#include "sim/simulator.h"

namespace sim {

// Takes the routine's arguments from r0 to r2, where the ARM calling convention puts them, and
// turns the effect into a fault or a new clock rate.
void Simulator::on_rom_routine(std::uint32_t address) {
  rom::CallEffect effect =
      rom::call(address, {cpu_.reg(0), cpu_.reg(1), cpu_.reg(2)}, system_, clock_.cycle());
  // LR holds the return address with its Thumb bit, cleared here so that the caller can be looked
  // up by address.
  if (effect.unknown_entry)
    run_.set_fault(
        std::move(*effect.unknown_entry) + ", called from " + image_.describe(cpu_.reg(14) & ~1u),
        address);
  if (effect.clocks_changed) clock_changed(clock_.block_cycle());
}

std::uint32_t Simulator::on_mmio_read(std::uint32_t address, unsigned size) {
  Peripheral* p = bus_.at(address);
  // An address without a peripheral reads as 0, and the clock is then not asked to locate the
  // access.
  return p ? p->read(address - p->base(), size, clock_.access(false, size).cycle) : 0;
}

void Simulator::on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  Peripheral* p = bus_.at(address);
  if (!p) return;
  const BlockClock::Access at = clock_.access(true, size);
  StoreEffect effect = p->write(address - p->base(), size, value, at.cycle);
  // The fault is placed at the storing instruction, or at 0 if the clock could not find it.
  if (effect.fault) run_.set_fault(std::move(*effect.fault), at.pc.value_or(0));
  if (effect.clocks_changed) clock_changed(at.cycle);
}

void Simulator::on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) {
  // The engine's PC is the block's start here; find the access among the block's instructions.
  const auto at = clock_.access(is_store(fault), size).pc;
  // On a failed fetch the bad address is itself the PC; for data accesses the engine's PC serves
  // only as a fallback.
  const std::uint32_t pc = is_fetch(fault) ? address : at.value_or(cpu_.reg(Cpu::kPc));
  run_.set_fault(access_fault_cause(fault, address, size, cpu_.reg(14), image_), pc);
  run_.stop_at(pc);
}

void Simulator::on_interrupt(std::uint32_t number) {
  run_.set_fault(exception_cause(number), cpu_.reg(Cpu::kPc));
  run_.stop_engine();
}

void Simulator::clock_changed(std::uint64_t cycle) {
  // The time base takes the new rate first, because the test below reads the rate back from it.
  time_.change(cycle, system_.clock_system.frequency(clock_tree::Signal::kMclk));
  if (time_.mclk_hz() == 0)
    run_.set_fault(
        "MCLK has no running source (CTL1 " + hex_word(system_.clock_system.ctl1()) + ")",
        clock_.current() ? clock_.current()->start : 0);
}

}  // namespace sim
