#include "sim/simulator.h"

#include <algorithm>
#include <utility>

#include "sim/countdown.h"
#include "sim/fault_causes.h"
#include "sim/memory_map.h"
#include "sim/rom.h"

namespace sim {

namespace mm = memory_map;

Simulator::Simulator(const ElfImage& image, BoardKind board)
    : image_(image),
      board_(profile(board)),
      chain_(board_.driver, board_.drivers),
      cpu_(*this),
      breakpoints_(cpu_),
      bus_(ports_, system_.pages()),
      clock_(
          [this](std::uint32_t address, std::span<std::uint8_t> out) { cpu_.read(address, out); },
          [this](const Block& b) { return watch_.classify(b); }),
      router_(board_),
      show_(image),
      watch_(image, show_.main_loop()),
      time_(system_.clock_system.frequency(clock_tree::Signal::kMclk)) {
  load_memory();
  bus_.map(cpu_);
  cpu_.hook_blocks(1, 0);
  cpu_.hook_code(CodeHook::kRom, rom::kRoutineArea, rom::kRoutineAreaEnd - 1);
  cpu_.hook_faults();
  stack_limit_ = paint_stack(cpu_, image_);
  stack_bottom_ = stack_bottom(image_).value_or(0);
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

void Simulator::on_block(std::uint32_t address, std::uint32_t size) {
  const Block* ended = clock_.settle(address);
  const Block& b = clock_.block(address, size);
  // SP followed by each block's decoded change, as if the block runs to its end (it is read back
  // at the start of every slice): a block that would take it below the stack region does not run.
  const std::uint32_t sp = sp_;
  sp_ = sp + static_cast<std::uint32_t>(b.sp_delta);
  // Most blocks only advance the clock; anything else is out of line, so that this stays small.
  if ((b.flags & kAtStart) == 0 && !(ended && (ended->flags & kAtEnd)) &&
      sp + static_cast<std::uint32_t>(b.sp_low) >= stack_bottom_ && !show_.call_pending() && !stop_pending_ &&
      clock_.cycle() < stop_cycle_) [[likely]] {
    clock_.enter(b);
    return;
  }
  watched_block_start(ended, b, address);
}

void Simulator::settled(const Block* b) {
  if (!b) return;
  if (b->flags & kSpUnknown) sp_ = cpu_.reg(13);
  if (b->flags & kCallFromMain) show_.called_from_main((b->flags & kLoopCall) != 0);
}

bool Simulator::stack_overflows(const Block& b) {
  const std::uint32_t entry = sp_ - static_cast<std::uint32_t>(b.sp_delta);
  const std::uint32_t low = entry + static_cast<std::uint32_t>(b.sp_low);
  if (low >= stack_bottom_) [[likely]] return false;
  set_fault(stack_overflow_cause(low, stack_bottom_, image_.initial_sp()), b.sp_low_at);
  return true;
}

[[gnu::noinline]] void Simulator::watched_block_start(const Block* ended, const Block& b, std::uint32_t address) {
  settled(ended);
  if (ended && (ended->flags & kSpUnknown)) sp_ += static_cast<std::uint32_t>(b.sp_delta);
  if (stack_overflows(b)) {
    stop_here(address);
    return;
  }
  if ((b.flags & kAtStart) == 0 && !show_.call_pending() && !stop_pending_ && clock_.cycle() < stop_cycle_) {
    clock_.enter(b);
    return;
  }
  if (!watched_block(b, address)) return;
  if (stop_pending_ || clock_.cycle() >= stop_cycle_) {
    stop_here(address);
    return;
  }
  if (b.flags & kCountdown) {
    fast_forward_countdown(b, address);
    return;
  }
  clock_.enter(b);
}

// The checks and show events of a block with flags, or with a call or a stop pending. False when
// the run stops before the block.
bool Simulator::watched_block(const Block& b, std::uint32_t address) {
  if (b.flags & (kDefaultHandler | kSelfLoop | kUsesFpu | kInRom)) {
    BlockCheck check = watch_.check(b, address, cpu_.reg(14), system_.scb.fpu_enabled());
    if (check.idle && !check.fault && idle_goes_on_) return idle_loop(b, address);
    if (check.idle)
      idle_ = IdleReason{IdleReason::Kind::kSelfBranch, address, image_.describe(address)};
    if (check.fault) set_fault(std::move(*check.fault), address);
    if (check.idle || check.fault) {
      stop_here(address);
      return false;
    }
  }
  if (show_.call_pending()) {
    if (show_.callee_starts(pass_limit_)) stop_pending_ = true;
    if (!stop_pending_) show_.begin_effect(address, clock_.cycle(), seconds(), frames_.total);
  } else if (b.flags & kInMain) {
    show_.returned_to_main(clock_.cycle(), seconds());
  }
  return true;
}

// A breakpoint in a counted busy-wait or a single step runs it instruction by instruction.
void Simulator::fast_forward_countdown(const Block& b, std::uint32_t address) {
  const bool by_instruction = step_seen_ >= 0 || breakpoints_.inside(b.start, b.end()) ||
                              watch_step_hook_ != 0 || trace_hook_ != 0;
  if (!by_instruction && sim::fast_forward_countdown(b, cpu_, clock_, stop_cycle_)) {
    stop_here(address);
    return;
  }
  clock_.enter(b);
}

// An idle loop under a debugger: the rounds up to the slice's end are counted in one step and the
// run stops before the next, so that the stop request is polled. A breakpoint on the loop or a single
// step runs it in the engine, one round at a time. True when the engine runs the block.
bool Simulator::idle_loop(const Block& b, std::uint32_t address) {
  if (step_seen_ >= 0 || breakpoints_.stops_at(address) || watch_step_hook_ || trace_hook_) return true;
  if (clock_.cycle() < stop_cycle_) {
    const std::uint64_t round_cycles = b.cost + 1;  // as the clock counts a looping block
    const std::uint64_t rounds = (stop_cycle_ - clock_.cycle() + round_cycles - 1) / round_cycles;
    clock_.repeat(b, rounds);
  }
  stop_here(address);
  return false;
}

void Simulator::on_code(CodeHook hook, std::uint32_t address) {
  switch (hook) {
    case CodeHook::kRom: on_rom_routine(address); return;
    case CodeHook::kBreakpoint:
      if (!breakpoints_.hit(address)) return;
      breakpoint_hit_ = true;
      stop_engine();
      return;
    case CodeHook::kStep:
      if (step_seen_ >= 0 && ++step_seen_ == 2) {
        step_done_ = true;
        stop_engine();
      }
      return;
    case CodeHook::kWatch:
      // The instruction after the watched access: stop before it.
      if (watch_hit_) stop_engine();
      return;
    case CodeHook::kTrace:
      if (trace_listener_) trace_listener_(address);
      return;
  }
}

void Simulator::on_watched_access(bool store, std::uint32_t address, unsigned size) {
  if (watch_hit_) return;
  const std::uint64_t end = std::uint64_t{address} + size;
  for (const Watchpoint& w : watchpoints_) {
    const bool kind = w.kind == WatchKind::kAccess || (w.kind == WatchKind::kWrite) == store;
    if (!kind || end <= w.address || address >= std::uint64_t{w.address} + w.length) continue;
    watch_hit_ = WatchHit{w.kind, std::max(address, w.address)};
    // Should the access end its block, the next block does not start.
    stop_pending_ = true;
    return;
  }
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
  if (frame_limit_ && frames_.total >= frame_limit_) stop_pending_ = true;
}

// From callbacks inside a block, the stop takes effect at the next block hook.
void Simulator::set_fault(std::string cause, std::uint32_t pc) {
  if (fault_) return;
  fault_ = Fault{std::move(cause), pc, image_.describe(pc)};
  stop_pending_ = true;
}

void Simulator::stop_engine() {
  engine_stopped_ = true;
  cpu_.stop();
}

// From the block hook: the block at `address` does not run. The engine's PC can be stale after a
// stop in a block hook (chained blocks do not write it back), so the run sets it from here.
void Simulator::stop_here(std::uint32_t address) {
  stop_pending_ = true;
  stop_pc_ = address;
  clock_.leave();
  stop_engine();
}

}  // namespace sim
