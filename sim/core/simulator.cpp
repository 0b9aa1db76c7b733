#include "sim/simulator.h"

#include "sim/machine/memory_map.h"

namespace sim {

namespace mm = memory_map;

Simulator::Simulator(const ElfImage& image, BoardKind board)
    : machine_(image, profile(board), *this,
               Cpu::HotHooks::bind<&Simulator::on_block, &Simulator::on_trapped_store>(*this)),
      breakpoints_(machine_.cpu()),
      time_(machine_.system().page<ClockSystem>().frequency(clock_tree::Signal::kMclk)),
      observers_(image, machine_.cpu(), time_, machine_.chain()),
      clock_([this](std::uint32_t address,
                    std::span<std::uint8_t> out) { machine_.cpu().read_code(address, out); },
             [this](const Block& b) { return observers_.watch().classify(b); }, {kAtStart, kAtEnd}),
      debug_(machine_.cpu()),
      run_(machine_.cpu(), image, clock_, time_, observers_, breakpoints_, debug_),
      entry_(machine_, clock_, time_, observers_, run_),
      system_access_(machine_, clock_, time_, run_) {
  observers_.stack().paint();
  run_.on_slice_start([this] { observers_.stack().read_back(); });
}

// Most blocks only advance the clock (BlockClock::enter_plain); anything else is out of line, so
// that this stays small.
void Simulator::on_block(std::uint32_t address, std::uint32_t size) {
  if (clock_.enter_plain(address, size)) [[likely]]
    return;
  entry_.start(address, size);
}

// A run an observer listens to takes the same common path (BlockClock::enter_observed) before
// the full block entry, whose large frame it does not need.
void Simulator::on_observed_block(std::uint32_t address, std::uint32_t size) {
  if (clock_.enter_observed(address, size)) [[likely]]
    return;
  entry_.start(address, size);
}

void Simulator::set_clock_observer(ClockObserver* observer) {
  clock_.set_observer(observer);
  machine_.cpu().use_block_callback(
      observer ? Cpu::HotHooks::block_callback_for<&Simulator::on_observed_block, Simulator>()
               : Cpu::HotHooks::block_callback_for<&Simulator::on_block, Simulator>());
}

// A store to the port page goes down the pin path (ports, link lines, the chain, the frame
// recorder), stamped with its instruction's cycle.
void Simulator::on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (address - mm::kPortPage < mm::kPageSize) [[likely]] {
    machine_.pins().store(address - mm::kPortPage, size, value, clock_);
    return;
  }
  // A page sharing the port page's engine page (the watchdog): its model, then its copy for loads.
  system_access_.store(address, size, value);
}

void Simulator::on_code(CodeHook hook, std::uint32_t address) {
  switch (hook) {
    case CodeHook::kRom:
      system_access_.rom_call(address);
      return;
    case CodeHook::kBreakpoint:
      run_.on_breakpoint(address);
      return;
    case CodeHook::kStep:
      run_.on_step();
      return;
    case CodeHook::kWatch:
      run_.on_watched();
      return;
    case CodeHook::kTrace:
      debug_.on_traced(address);
      return;
  }
}

// Should the access end its block, the next block does not start.
void Simulator::on_watched_access(bool store, std::uint32_t address, unsigned size,
                                  std::uint64_t value) {
  std::uint8_t before[8] = {};
  std::size_t known = 0;  // the bytes a debugger could read there
  if (store && size <= sizeof before) {
    for (; known < size; ++known)
      if (!read_memory(address + static_cast<std::uint32_t>(known), std::span(before + known, 1)))
        break;
  }
  if (debug_.on_access(store, address, size, std::span(before, known), value)) run_.request_stop();
}

std::uint32_t Simulator::on_mmio_read(std::uint32_t address, unsigned size) {
  return system_access_.load(address, size);
}

void Simulator::on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  system_access_.store(address, size, value);
}

void Simulator::on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) {
  run_.on_access_fault(fault, address, size);
}

void Simulator::on_interrupt(std::uint32_t number) { run_.on_exception(number); }

}  // namespace sim
