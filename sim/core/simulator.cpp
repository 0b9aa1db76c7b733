#include "sim/simulator.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sim/hex_text.h"
#include "sim/memory_map.h"
#include "sim/rom.h"

namespace sim {

namespace mm = memory_map;

namespace {

// What the block hook watches for beyond a block's timing (Block::flags).
enum BlockFlag : std::uint32_t {
  kInMain = 1u << 0,
  kCallFromMain = 1u << 1,  // in main, ends with a call
  kLoopCall = 1u << 2,      // ends with the show loop's first call
  kDefaultHandler = 1u << 3,
  kSelfLoop = 1u << 4,
  kUsesFpu = 1u << 5,
  kInRom = 1u << 6,
  kCountdown = 1u << 7,  // a counted busy-wait loop
  // Acted on when the block has run, not before it starts.
  kSpUnknown = 1u << 8,  // writes SP in a way its decoding does not fix: SP is read back after it
};
constexpr std::uint32_t kAtStart = ~kSpUnknown;  // the flags a block's start acts on
constexpr std::uint32_t kAtEnd = kCallFromMain | kSpUnknown;

}  // namespace

Simulator::Simulator(const ElfImage& image, BoardKind board)
    : image_(image),
      board_(profile(board)),
      chain_(board_.driver, board_.drivers),
      cpu_(*this),
      bus_(ports_, system_.pages()),
      clock_([this](std::uint32_t address, std::span<std::uint8_t> out) { cpu_.read(address, out); },
             [this](const Block& b) { return classify(b); }),
      router_(board_),
      show_(image) {
  if (const Symbol* d = image_.find("Default_Handler"); d && d->function) default_handler_ = d->address;
  load_memory();
  bus_.map(cpu_);
  cpu_.hook_blocks(1, 0);
  cpu_.hook_code(CodeHook::kRom, rom::kRoutineArea, rom::kRoutineAreaEnd - 1);
  cpu_.hook_faults();
  stack_limit_ = paint_stack(cpu_, image_);
  stack_bottom_ = stack_bottom(image_).value_or(0);
  chain_.on_frame([this](const chain::Frame& f) { on_frame(f); });
  mclk_hz_ = system_.clock_system.frequency(clock_tree::Signal::kMclk);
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

std::uint32_t Simulator::classify(const Block& b) const {
  const MainLoop& main = show_.main_loop();
  std::uint32_t flags = 0;
  if (main.contains(b.start)) {
    flags |= kInMain;
    if (b.ends_with_call) flags |= kCallFromMain;
    if (b.ends_with_call && main.first_loop_call && b.exit_address == *main.first_loop_call) flags |= kLoopCall;
  }
  if (default_handler_ && b.start == *default_handler_) flags |= kDefaultHandler;
  if (b.self_loop) flags |= kSelfLoop;
  if (b.uses_fpu) flags |= kUsesFpu;
  if (b.start >= mm::kRomBase && b.start < mm::kRomBase + mm::kRomSize) flags |= kInRom;
  if (b.countdown_register >= 0) flags |= kCountdown;
  if (b.sp_unknown) flags |= kSpUnknown;
  return flags;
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
  char text[160];
  std::snprintf(text, sizeof text, "stack overflow: SP %s, %u bytes below the stack region (%s to %s)",
                hex_word(low).c_str(), stack_bottom_ - low, hex_word(stack_bottom_).c_str(),
                hex_word(image_.initial_sp()).c_str());
  set_fault(text, b.sp_low_at);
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
  if (b.flags & kDefaultHandler) {
    const std::uint32_t lr = cpu_.reg(14);
    set_fault("branch into Default_Handler (return address " + hex_word(lr) + ", " + image_.describe(lr & ~1u) + ")",
              address);
    stop_here(address);
    return false;
  }
  if (b.flags & kSelfLoop) {
    idle_ = true;
    idle_reason_ = "idles in a branch to itself at " + image_.describe(address);
    stop_here(address);
    return false;
  }
  if ((b.flags & kUsesFpu) && !system_.scb.fpu_enabled()) {
    set_fault("floating-point instruction while CPACR denies access to the FPU", address);
    stop_here(address);
    return false;
  }
  if ((b.flags & kInRom) && !rom::entry_at(address)) {
    set_fault("execution in ROM outside the driver table's routines", address);
    stop_here(address);
    return false;
  }
  if (show_.call_pending()) {
    if (show_.callee_starts(pass_limit_)) stop_pending_ = true;
    if (!stop_pending_) show_.begin_effect(address, clock_.cycle(), seconds(), frame_count_);
  } else if (b.flags & kInMain) {
    show_.returned_to_main(clock_.cycle(), seconds());
  }
  return true;
}

// A counted busy-wait (`subs rN, #1; bne` to itself) with N = n runs n - 1 more times round and
// once through. All but the last time round are counted here in one step, with the register and
// flags they leave; the last runs in the engine. A breakpoint in the loop or a single step runs it
// instruction by instruction, and a run limit inside it stops at the start of the round where
// stepping would stop.
void Simulator::fast_forward_countdown(const Block& b, std::uint32_t address) {
  const auto bp = breakpoints_.lower_bound(b.start);
  const bool breakpoint_inside = bp != breakpoints_.end() && bp->first < b.end();
  const int r = b.countdown_register;
  const std::uint32_t n = cpu_.reg(r);
  if (step_seen_ >= 0 || breakpoint_inside || n < 2) {
    clock_.enter(b);
    return;
  }
  const std::uint64_t round_cycles = b.cost + 1;  // the branch back is taken
  std::uint64_t rounds = n - 1;
  // Round i starts at cycle() + i * round_cycles; the engine would stop at the first start at or
  // past stop_cycle_ (which is beyond cycle() here).
  const std::uint64_t to_stop = (stop_cycle_ - clock_.cycle() + round_cycles - 1) / round_cycles;
  const bool stops = to_stop <= rounds;
  if (stops) rounds = to_stop;
  const auto left = static_cast<std::uint32_t>(n - rounds);
  clock_.advance(rounds * round_cycles, rounds * b.count);
  cpu_.set_reg(r, left);
  if (stops) {
    // As `subs` left them: left = (left + 1) - 1, so Z = 0, C = 1 (no borrow).
    const std::uint32_t n_flag = left & 0x8000'0000u;
    const std::uint32_t v_flag = left == 0x7FFF'FFFFu ? 0x1000'0000u : 0;
    cpu_.set_flags(n_flag | 0x2000'0000u | v_flag);
    stop_here(address);
    return;
  }
  clock_.enter(b);
}

void Simulator::on_code(CodeHook hook, std::uint32_t address) {
  switch (hook) {
    case CodeHook::kRom: on_rom_routine(address); return;
    case CodeHook::kBreakpoint:
      if (skip_breakpoint_at_ && *skip_breakpoint_at_ == address) {
        skip_breakpoint_at_.reset();
        return;
      }
      if (!breakpoints_.count(address)) return;
      breakpoint_hit_ = true;
      stop_engine();
      return;
    case CodeHook::kStep:
      if (step_seen_ >= 0 && ++step_seen_ == 2) {
        step_done_ = true;
        stop_engine();
      }
      return;
  }
}

void Simulator::on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value) {
  // The port page is the only one mapped so.
  port_store(address - mm::kPortPage, size, value, clock_.access(true, size));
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

double Simulator::seconds_at(std::uint64_t cycle) const {
  if (mclk_hz_ == 0) return time_base_s_;
  return time_base_s_ + static_cast<double>(cycle - time_base_cycle_) / mclk_hz_;
}

void Simulator::on_frame(const chain::Frame& f) {
  FrameRecord r{frame_count_, f.cycle, seconds_at(f.cycle), f.kind, f.values, show_.effect()};
  ++frame_count_;
  ++frame_kind_count_[f.kind == chain::FrameKind::kGrayscale ? 1 : 0];
  show_.count_frame();
  for (auto& listener : frame_listeners_) listener(r);
  if (frame_limit_ && frame_count_ >= frame_limit_) stop_pending_ = true;
}

std::uint64_t Simulator::frames_of(chain::FrameKind kind) const {
  return frame_kind_count_[kind == chain::FrameKind::kGrayscale ? 1 : 0];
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
