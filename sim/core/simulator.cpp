#include "sim/simulator.h"

#include <utility>

#include "sim/fault_causes.h"
#include "sim/memory_map.h"
#include "sim/rom.h"

namespace sim {

namespace mm = memory_map;

Simulator::Simulator(const ElfImage& image, BoardKind board)
    : image_(image),
      board_(profile(board)),
      chain_(board_.driver, board_.drivers),
      cpu_(*this, Cpu::HotHooks::bind<&Simulator::on_block, &Simulator::on_trapped_store>(*this)),
      breakpoints_(cpu_),
      bus_(ports_, system_.pages()),
      clock_(
          [this](std::uint32_t address, std::span<std::uint8_t> out) { cpu_.read(address, out); },
          [this](const Block& b) { return watch_.classify(b); }, {kAtStart, kAtEnd}),
      router_(board_),
      show_(image),
      watch_(image, show_.main_loop()),
      time_(system_.clock_system.frequency(clock_tree::Signal::kMclk)),
      debug_(cpu_),
      run_(cpu_, clock_, breakpoints_, debug_, show_, time_, image) {
  load_memory();
  bus_.map(cpu_);
  cpu_.hook_blocks(1, 0);
  cpu_.hook_code(CodeHook::kRom, rom::kRoutineArea, rom::kRoutineAreaEnd - 1);
  cpu_.hook_faults();
  stack_limit_ = paint_stack(cpu_, image_);
  stack_bottom_ = stack_bottom(image_).value_or(0);
  run_.on_slice_start([this] { sp_ = cpu_.reg(13); });
  chain_.on_frame([this](const chain::Frame& f) { on_frame(f); });
  cpu_.set_reg(13, image_.initial_sp());
  cpu_.set_reg(Cpu::kPc, image_.reset_vector() & ~1u);
}

Simulator::~Simulator() = default;

void Simulator::load_memory() {
  cpu_.map_memory(mm::kFlashBase, mm::kFlashSize, false, true, "flash");
  cpu_.map_memory(mm::kRomBase, mm::kRomSize, false, true, "ROM");
  cpu_.map_memory(mm::kSramBase, mm::kSramSize, true, true, "SRAM");
  const auto rom_bytes = rom::image();
  cpu_.write(mm::kRomBase, rom_bytes);
  for (const auto& s : image_.segments()) cpu_.write(s.load_address, s.bytes);
}

// Most blocks only advance the clock; anything else is out of line, so that this stays small. Such
// a block leaves SP as it is, and SP is within the stack region then: the block before it was let
// run only so (block_start), or left SP as it was too.
void Simulator::on_block(std::uint32_t address, std::uint32_t size) {
  if (clock_.enter_plain(address, size)) [[likely]] return;
  block_start(address, size);
}

[[gnu::noinline]] void Simulator::block_start(std::uint32_t address, std::uint32_t size) {
  const Block* ended = clock_.settle(address);
  const Block& b = clock_.block(address, size);
  // SP followed by each block's decoded change, as if the block runs to its end (it is read back
  // at the start of every slice): a block that would take it below the stack region does not run.
  sp_ += static_cast<std::uint32_t>(b.sp_delta);
  watched_block_start(ended, b, address);
}

void Simulator::settled(const Block* b) {
  if (!b) return;
  if (b->flags & kSpUnknown) sp_ = cpu_.reg(13);
  block_ended(b, show_);
}

bool Simulator::stack_overflows(const Block& b) {
  const std::uint32_t entry = sp_ - static_cast<std::uint32_t>(b.sp_delta);
  const std::uint32_t low = entry + static_cast<std::uint32_t>(b.sp_low);
  if (low >= stack_bottom_) [[likely]] return false;
  run_.set_fault(stack_overflow_cause(low, stack_bottom_, image_.initial_sp()), b.sp_low_at);
  return true;
}

[[gnu::noinline]] void Simulator::watched_block_start(const Block* ended, const Block& b, std::uint32_t address) {
  settled(ended);
  if (ended && (ended->flags & kSpUnknown)) sp_ += static_cast<std::uint32_t>(b.sp_delta);
  if (stack_overflows(b)) {
    run_.stop_here(address);
    return;
  }
  if ((b.flags & kAtStart) == 0 && !show_.call_pending() && run_.goes_on(clock_.cycle())) {
    clock_.enter(b);
    return;
  }
  if (!watched_block(b, address)) return;
  if (!run_.goes_on(clock_.cycle())) {
    run_.stop_here(address);
    return;
  }
  if (b.flags & kCountdown) {
    run_.countdown(b, address);
    return;
  }
  clock_.enter(b);
}

// The checks and show events of a block with flags, or with a call or a stop pending. False when
// the run stops before the block.
bool Simulator::watched_block(const Block& b, std::uint32_t address) {
  if (b.flags & (kDefaultHandler | kSelfLoop | kUsesFpu | kInRom)) {
    BlockCheck check = watch_.check(b, address, cpu_.reg(14), system_.scb.fpu_enabled());
    if (check.idle && !check.fault && run_.idle_goes_on()) return run_.idle_loop(b, address);
    if (check.idle) run_.set_idle(IdleReason::Kind::kSelfBranch, address);
    if (check.fault) run_.set_fault(std::move(*check.fault), address);
    if (check.idle || check.fault) {
      run_.stop_here(address);
      return false;
    }
  }
  if (show_.call_pending()) {
    if (show_.callee_starts(run_.pass_limit())) run_.request_stop();
    if (!run_.stop_pending()) show_.begin_effect(address, clock_.cycle(), seconds(), frames_.total);
  } else if (b.flags & kInMain) {
    show_.returned_to_main(clock_.cycle(), seconds());
  }
  return true;
}

void Simulator::on_code(CodeHook hook, std::uint32_t address) {
  switch (hook) {
    case CodeHook::kRom: on_rom_routine(address); return;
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
void Simulator::on_watched_access(bool store, std::uint32_t address, unsigned size) {
  if (debug_.on_access(store, address, size)) run_.request_stop();
}

void Simulator::on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value) {
  if (address - mm::kPortPage < mm::kPageSize) [[likely]] {
    port_store(address - mm::kPortPage, size, value, clock_.access(true, size));
    return;
  }
  // A page sharing the port page's engine page (the watchdog): its model, then its copy for loads.
  on_mmio_write(address, size, value);
  bus_.refresh(address);
}

void Simulator::port_store(std::uint32_t offset, unsigned size, std::uint32_t value, const BlockClock::Access& at) {
  const std::uint32_t changed = ports_.write(offset, size, value);
  if (changed == 0) return;
  router_.route(changed, ports_, [&](chain::Line line, bool level) {
    const PinChange change{at.cycle, line, level, at.instructions, at.pc ? *at.pc : cpu_.reg(Cpu::kPc)};
    link_cost_.on_pin_change(change);
    for (auto& listener : pin_listeners_) listener(change);
    chain_.set_line(line, level, at.cycle);
  });
}

void Simulator::on_frame(const chain::Frame& f) {
  FrameRecord r{frames_.total, f.cycle, seconds_at(f.cycle), f.kind, f.values, show_.effect()};
  frames_.count(f.kind);
  show_.count_frame();
  for (auto& listener : frame_listeners_) listener(r);
  last_frame_ = std::move(r);
  run_.frame_latched(frames_.total);
}

}  // namespace sim
