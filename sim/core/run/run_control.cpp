#include "sim/run/run_control.h"

#include <algorithm>
#include <utility>

#include "sim/run/block_watch.h"
#include "sim/text/fault_causes.h"
#include "sim/timing/countdown.h"

namespace sim {

namespace {

constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

}  // namespace

Stop RunControl::run(const Limits& limits, const std::function<bool()>& stop_requested,
                     std::uint64_t slice_cycles) {
  if (state_.fault) return Stop::kFault;
  if (state_.idle) return Stop::kIdle;
  debug_.sync();
  if (code_has_step_hook_) {
    cpu_.flush_all_code();
    code_has_step_hook_ = false;
  }
  frame_limit_ = limits.frames.value_or(0);
  pass_limit_ = position().passes ? limits.passes.value_or(0) : 0;
  for (;;) {
    if (limit_reached(limits, position())) return Stop::kBound;
    if (due_action_ && due_at() <= clock_.cycle()) {
      std::function<void()> action = std::move(due_action_);
      due_action_ = nullptr;
      action();
      if (state_.fault) return Stop::kFault;
      continue;
    }
    std::uint64_t stop = clock_.cycle() + slice_cycles;
    if (due_action_) stop = std::min(stop, due_at());
    if (limits.cycles) stop = std::min(stop, *limits.cycles);
    if (limits.seconds)
      if (const auto at = time_.cycle_after(*limits.seconds, clock_.cycle()))
        stop = std::min(stop, *at);
    pass_over_breakpoint();
    const Stop s = run_slice(stop);
    breakpoints_.resumed();
    if (s != Stop::kBound) return s;
    if (stop_requested && stop_requested()) return Stop::kInterrupted;
  }
}

std::uint64_t RunControl::due_at() const {
  std::uint64_t at = kNoLimit;
  if (due_.cycle) at = *due_.cycle;
  if (due_.seconds)
    if (const auto c = time_.cycle_after(*due_.seconds, clock_.cycle())) at = std::min(at, *c);
  return at;
}

Stop RunControl::step() {
  if (state_.fault) return Stop::kFault;
  if (state_.idle) return Stop::kIdle;
  debug_.sync();
  const std::uint64_t hook = cpu_.hook_code(CodeHook::kStep, 1, 0);
  // Code translated before the hook would run without it (a call would run to its return): drop it.
  // What is translated from then on calls the code hooks, so single steps in a row need no new
  // flush; the next run drops that code, which would keep calling them.
  if (!code_has_step_hook_) cpu_.flush_all_code();
  code_has_step_hook_ = true;
  step_seen_ = 0;
  step_done_ = false;
  pass_over_breakpoint();
  const Stop s = run_slice(kNoLimit);
  breakpoints_.resumed();
  cpu_.unhook(hook);
  step_seen_ = -1;
  if (s == Stop::kStep) step_done_ = false;
  return s == Stop::kBound ? Stop::kStep : s;
}

Stop RunControl::run_slice(std::uint64_t stop_cycle) {
  engine_stopped_ = false;
  breakpoint_hit_ = false;
  stop_cycle_ = stop_cycle;
  set_stop_pending(false);
  stop_pc_.reset();
  debug_.clear_hit();
  if (slice_start_) slice_start_();
  const std::string error = cpu_.run(cpu_.reg(Cpu::kPc));
  if (stop_pc_) cpu_.set_reg(Cpu::kPc, *stop_pc_);
  const std::uint32_t pc = cpu_.reg(Cpu::kPc);
  block_ended(clock_.settle_at(pc), show_);
  if (!error.empty() && !state_.fault) set_fault(error, pc);
  if (state_.fault) return Stop::kFault;
  if (state_.idle) return Stop::kIdle;
  if (debug_.hit()) return Stop::kWatchpoint;
  if (breakpoint_hit_) {
    stopped_on_breakpoint_ = pc;
    return Stop::kBreakpoint;
  }
  if (step_done_) return Stop::kStep;
  if (!engine_stopped_) {
    if (wfi_goes_on(pc)) return Stop::kBound;
    // The engine returned by itself: WFI, and no interrupt is ever enabled.
    set_idle(IdleReason::Kind::kWfi, pc);
    return Stop::kIdle;
  }
  return Stop::kBound;
}

// Only a run that resumes where a breakpoint stopped it passes over that breakpoint. One that
// resumes where a slice or a bound ended, before the block there ran, stops at it.
void RunControl::pass_over_breakpoint() {
  const std::uint32_t pc = cpu_.reg(Cpu::kPc);
  if (stopped_on_breakpoint_ == pc) breakpoints_.resume_at(pc);
  stopped_on_breakpoint_.reset();
}

// WFI with no interrupt enabled, under a debugger: the core sleeps on. The clock goes to the
// slice's end and the PC back to the WFI, which the next slice runs again.
bool RunControl::wfi_goes_on(std::uint32_t pc) {
  if (!idle_goes_on_ || stop_cycle_ == kNoLimit || pc < 2) return false;
  std::uint8_t half[2] = {};
  cpu_.read(pc - 2, half);
  const bool narrow = half[0] == 0x30 && half[1] == 0xBF;  // WFI; else the 32-bit WFI.W
  cpu_.set_reg(Cpu::kPc, pc - (narrow ? 2u : 4u));
  if (stop_cycle_ > clock_.cycle()) clock_.sleep(stop_cycle_ - clock_.cycle());
  return true;
}

// The engine's PC can be stale after a stop in a block hook (chained blocks do not write it back),
// so the run sets it from here.
void RunControl::stop_here(std::uint32_t address) {
  set_stop_pending(true);
  stop_pc_ = address;
  clock_.leave();
  stop_engine();
}

void RunControl::stop_engine() {
  engine_stopped_ = true;
  cpu_.stop();
}

void RunControl::on_breakpoint(std::uint32_t address) {
  if (!breakpoints_.hit(address)) return;
  breakpoint_hit_ = true;
  stop_engine();
}

void RunControl::on_step() {
  if (step_seen_ >= 0 && ++step_seen_ == 2) {
    step_done_ = true;
    stop_engine();
  }
}

void RunControl::countdown(const Block& b, std::uint32_t address) {
  if (!by_instruction() && !breakpoints_.inside(b.start, b.end()) &&
      fast_forward_countdown(b, cpu_, clock_, stop_cycle_)) {
    stop_here(address);
    return;
  }
  clock_.enter(b);
}

// The run stops before the next round, so that the stop request is polled; a breakpoint on the
// loop or a single step runs it in the engine, one round at a time.
bool RunControl::idle_loop(const Block& b, std::uint32_t address) {
  if (by_instruction() || breakpoints_.stops_at(address)) return true;
  if (clock_.cycle() < stop_cycle_) {
    const std::uint64_t round_cycles = b.cost + 1;  // as the clock counts a looping block
    const std::uint64_t rounds = (stop_cycle_ - clock_.cycle() + round_cycles - 1) / round_cycles;
    clock_.repeat(b, rounds);
  }
  stop_here(address);
  return false;
}

void RunControl::on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) {
  // The engine's PC is the block's start here; find the access among the block's instructions.
  const auto at = clock_.access(is_store(fault), size).pc;
  const std::uint32_t pc = is_fetch(fault) ? address : at.value_or(cpu_.reg(Cpu::kPc));
  set_fault(access_fault_cause(fault, address, size, cpu_.reg(14), image_), pc);
  stop_at(pc);
}

void RunControl::on_exception(std::uint32_t number) {
  set_fault(exception_cause(number), cpu_.reg(Cpu::kPc));
  stop_engine();
}

// From callbacks inside a block, the stop takes effect at the next block hook.
void RunControl::set_fault(std::string cause, std::uint32_t pc) {
  if (state_.fault) return;
  state_.fault = Fault{std::move(cause), pc, image_.describe(pc)};
  set_stop_pending(true);
}

}  // namespace sim
