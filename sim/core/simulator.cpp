#include "sim/simulator.h"

#include "sim/machine/board_memory.h"
#include "sim/text/fault_causes.h"
#include "sim/machine/memory_map.h"
#include "sim/machine/rom.h"

namespace sim {

namespace mm = memory_map;

Simulator::Simulator(const ElfImage& image, BoardKind board)
    : image_(image),
      board_(profile(board)),
      chain_(board_.driver, board_.drivers),
      cpu_(*this, Cpu::HotHooks::bind<&Simulator::on_block, &Simulator::on_trapped_store>(*this)),
      pins_(board_, cpu_, PinSinks<LinkCost>(link_cost_), PinSinks<chain::DriverChain>(chain_)),
      breakpoints_(cpu_),
      bus_(pins_.ports(), system_.pages()),
      clock_(
          [this](std::uint32_t address, std::span<std::uint8_t> out) { cpu_.read_code(address, out); },
          [this](const Block& b) { return watch_.classify(b); }, {kAtStart, kAtEnd}),
      show_(image),
      watch_(image, show_.main_loop()),
      time_(system_.page<ClockSystem>().frequency(clock_tree::Signal::kMclk)),
      frames_(show_, time_, chain_),
      stack_(cpu_, image),
      debug_(cpu_),
      run_(cpu_, clock_, breakpoints_, debug_, show_, time_, frames_, image),
      entry_(clock_, stack_, show_, run_, watch_, cpu_, system_, time_, frames_),
      system_access_(bus_, system_, clock_, time_, run_, cpu_, image) {
  // The port page's store hook first: the engine tries the hooks of a trapped store in the order
  // they were added, and port stores outnumber SRAM's.
  bus_.map(cpu_);
  load_memories(cpu_, image_);
  cpu_.hook_blocks(1, 0);
  cpu_.hook_code(CodeHook::kRom, rom::kRoutineArea, rom::kRoutineAreaEnd - 1);
  cpu_.hook_faults();
  stack_.paint();
  run_.on_slice_start([this] { stack_.read_back(); });
  cpu_.set_reg(13, image_.initial_sp());
  cpu_.set_reg(Cpu::kPc, image_.reset_vector() & ~1u);
}

// Most blocks only advance the clock (BlockClock::enter_plain); anything else is out of line, so
// that this stays small.
void Simulator::on_block(std::uint32_t address, std::uint32_t size) {
  if (clock_.enter_plain(address, size)) [[likely]] return;
  on_other_block(address, size);
}

// A run an observer listens to takes the same common path (BlockClock::enter_observed) before
// the full block entry, whose large frame it does not need.
[[gnu::noinline]] void Simulator::on_other_block(std::uint32_t address, std::uint32_t size) {
  if (clock_.enter_observed(address, size)) return;
  entry_.start(address, size);
}

void Simulator::on_code(CodeHook hook, std::uint32_t address) {
  switch (hook) {
    case CodeHook::kRom: system_access_.rom_call(address); return;
    case CodeHook::kBreakpoint:
      run_.on_breakpoint(address);
      return;
    case CodeHook::kStep:
      run_.on_step();
      return;
    case CodeHook::kWatch:
      // The instruction after the watched access: stop before it.
      if (debug_.hit()) run_.stop_engine();
      return;
    case CodeHook::kTrace:
      debug_.on_traced(address);
      return;
  }
}

// Should the access end its block, the next block does not start.
void Simulator::on_watched_access(bool store, std::uint32_t address, unsigned size, std::uint64_t value) {
  std::uint8_t before[8] = {};
  std::size_t known = 0;  // the bytes a debugger could read there
  if (store && size <= sizeof before) {
    for (; known < size; ++known)
      if (!read_memory(address + static_cast<std::uint32_t>(known), std::span(before + known, 1))) break;
  }
  if (debug_.on_access(store, address, size, std::span(before, known), value)) run_.request_stop();
}

void Simulator::on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (address - mm::kPortPage < mm::kPageSize) [[likely]] {
    pins_.store(address - mm::kPortPage, size, value, clock_);
    return;
  }
  // A page sharing the port page's engine page (the watchdog): its model, then its copy for loads.
  system_access_.store(address, size, value);
}

std::uint32_t Simulator::on_mmio_read(std::uint32_t address, unsigned size) {
  return system_access_.load(address, size);
}

void Simulator::on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  system_access_.store(address, size, value);
}

void Simulator::on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) {
  // The engine's PC is the block's start here; find the access among the block's instructions.
  const auto at = clock_.access(is_store(fault), size).pc;
  const std::uint32_t pc = is_fetch(fault) ? address : at.value_or(cpu_.reg(Cpu::kPc));
  run_.set_fault(access_fault_cause(fault, address, size, cpu_.reg(14), image_), pc);
  run_.stop_at(pc);
}

void Simulator::on_interrupt(std::uint32_t number) {
  run_.set_fault(exception_cause(number), cpu_.reg(Cpu::kPc));
  run_.stop_engine();
}

}  // namespace sim
