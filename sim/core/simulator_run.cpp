// The simulator's run control: slices, limits, single steps, breakpoints, debugger writes and
// snapshots.
#include <algorithm>

#include "sim/memory_map.h"
#include "sim/simulator.h"

namespace sim {

namespace mm = memory_map;

namespace {

constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

}  // namespace

std::uint64_t Simulator::limit_cycle(const Limits& limits) const {
  std::uint64_t c = kNoLimit;
  if (limits.cycles) c = std::min(c, *limits.cycles);
  if (limits.seconds)
    if (const auto at = time_.cycle_after(*limits.seconds, cycles())) c = std::min(c, *at);
  return c;
}

std::optional<Limit> Simulator::limit_reached(const Limits& limits) const {
  return sim::limit_reached(
      limits, {frames(), has_show_loop() ? std::optional(passes_completed()) : std::nullopt,
               cycles(), seconds()});
}

Stop Simulator::run_slice(std::uint64_t stop_cycle) {
  stop_pending_ = false;
  engine_stopped_ = false;
  breakpoint_hit_ = false;
  stop_cycle_ = stop_cycle;
  stop_pc_.reset();
  sp_ = cpu_.reg(13);
  watch_hit_.reset();
  const std::string error = cpu_.run(cpu_.reg(Cpu::kPc));
  if (stop_pc_) cpu_.set_reg(Cpu::kPc, *stop_pc_);
  const std::uint32_t pc = cpu_.reg(Cpu::kPc);
  settled(clock_.settle_at(pc));
  if (!error.empty() && !fault_) set_fault(error, pc);
  if (fault_) return Stop::kFault;
  if (idle_) return Stop::kIdle;
  if (watch_hit_) return Stop::kWatchpoint;
  if (breakpoint_hit_) return Stop::kBreakpoint;
  if (step_done_) return Stop::kStep;
  if (!engine_stopped_) {
    if (wfi_goes_on(pc)) return Stop::kBound;
    // The engine returned by itself: WFI, and no interrupt is ever enabled.
    idle_ = IdleReason{IdleReason::Kind::kWfi, pc, image_.describe(pc)};
    return Stop::kIdle;
  }
  return Stop::kBound;
}

Stop Simulator::run(const Limits& limits, const std::function<bool()>& stop_requested,
                    std::uint64_t slice_cycles) {
  if (fault_) return Stop::kFault;
  if (idle_) return Stop::kIdle;
  if (code_has_step_hook_) {
    cpu_.flush_all_code();
    code_has_step_hook_ = false;
  }
  frame_limit_ = limits.frames.value_or(0);
  pass_limit_ = has_show_loop() ? limits.passes.value_or(0) : 0;
  for (;;) {
    if (limit_reached(limits)) return Stop::kBound;
    const std::uint64_t stop = std::min(limit_cycle(limits), cycles() + slice_cycles);
    breakpoints_.resume_at(cpu_.reg(Cpu::kPc));
    const Stop s = run_slice(stop);
    breakpoints_.resumed();
    if (s != Stop::kBound) return s;
    if (stop_requested && stop_requested()) return Stop::kInterrupted;
  }
}

Stop Simulator::step() {
  if (fault_) return Stop::kFault;
  if (idle_) return Stop::kIdle;
  const std::uint64_t hook = cpu_.hook_code(CodeHook::kStep, 1, 0);
  // Code translated before the hook would run without it (a call would run to its return): drop it.
  // What is translated from then on calls the code hooks, so single steps in a row need no new
  // flush; the next run drops that code, which would keep calling them.
  if (!code_has_step_hook_) cpu_.flush_all_code();
  code_has_step_hook_ = true;
  step_seen_ = 0;
  step_done_ = false;
  breakpoints_.resume_at(cpu_.reg(Cpu::kPc));
  const Stop s = run_slice(kNoLimit);
  breakpoints_.resumed();
  cpu_.unhook(hook);
  step_seen_ = -1;
  if (s == Stop::kStep) step_done_ = false;
  return s == Stop::kBound ? Stop::kStep : s;
}

void Simulator::write_register(int index, std::uint32_t value) {
  if (index == Cpu::kPc) {
    value &= ~1u;
    if (value != cpu_.reg(Cpu::kPc)) clock_.forget_resume();
  }
  cpu_.set_reg(index, value);
}

// Stores into the port page go through the port model, as the core's own stores do, so that the
// image loads read stays its model's.
bool Simulator::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  if (!mm::in_range(address, in.size(), mm::kPortPage, mm::kPageSize))
    return cpu_.write(address, in);
  for (std::size_t i = 0; i < in.size(); ++i)
    port_store(address + static_cast<std::uint32_t>(i) - mm::kPortPage, 1, in[i],
               {cycles(), instructions(), cpu_.reg(Cpu::kPc)});
  return true;
}

// WFI with no interrupt enabled, under a debugger: the core sleeps on. The clock goes to the slice's
// end and the PC back to the WFI, which the next slice runs again.
bool Simulator::wfi_goes_on(std::uint32_t pc) {
  if (!idle_goes_on_ || stop_cycle_ == kNoLimit || pc < 2) return false;
  std::uint8_t half[2] = {};
  cpu_.read(pc - 2, half);
  const bool narrow = half[0] == 0x30 && half[1] == 0xBF;  // WFI; else the 32-bit WFI.W
  cpu_.set_reg(Cpu::kPc, pc - (narrow ? 2u : 4u));
  if (stop_cycle_ > cycles()) clock_.sleep(stop_cycle_ - cycles());
  return true;
}

bool Simulator::add_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  if (length == 0 || std::uint64_t{address} + length > 0x1'0000'0000u) return false;
  for (const Watchpoint& w : watchpoints_)
    if (w.kind == kind && w.address == address && w.length == length) return true;
  // The hook sees the address an access starts at: begin early enough to catch the widest access
  // (8 bytes) that reaches into the range.
  const std::uint32_t begin = address >= 7 ? address - 7 : 0;
  const bool loads = kind != WatchKind::kWrite;
  const bool stores = kind != WatchKind::kRead;
  const std::uint64_t h = cpu_.hook_memory(loads, stores, begin, address + (length - 1));
  if (h == 0) return false;
  if (watchpoints_.empty()) {
    watch_step_hook_ = cpu_.hook_code(CodeHook::kWatch, 1, 0);
    if (watch_step_hook_ == 0) {
      cpu_.unhook(h);
      return false;
    }
  }
  watchpoints_.push_back({kind, address, length, h});
  cpu_.flush_all_code();
  return true;
}

bool Simulator::remove_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  const auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
    return w.kind == kind && w.address == address && w.length == length;
  });
  if (it == watchpoints_.end()) return false;
  cpu_.unhook(it->hook);
  watchpoints_.erase(it);
  if (watchpoints_.empty()) {
    cpu_.unhook(watch_step_hook_);
    watch_step_hook_ = 0;
  }
  cpu_.flush_all_code();
  return true;
}

void Simulator::clear_debug_stops() {
  breakpoints_.clear();
  while (!watchpoints_.empty()) {
    const Watchpoint w = watchpoints_.back();
    remove_watchpoint(w.kind, w.address, w.length);
  }
}

void Simulator::trace_code(std::uint32_t begin, std::uint32_t end, std::function<void(std::uint32_t)> listener) {
  stop_trace();
  trace_hook_ = cpu_.hook_code(CodeHook::kTrace, begin, end);
  if (trace_hook_ == 0) return;
  trace_listener_ = std::move(listener);
  cpu_.flush_code(begin, end);
}

void Simulator::stop_trace() {
  if (trace_hook_ == 0) return;
  cpu_.unhook(trace_hook_);
  trace_hook_ = 0;
  trace_listener_ = {};
}

Snapshot Simulator::save() const {
  return {cpu_.save(),       ports_.save(), system_.save(), chain_.save(),
          clock_.save(),     time_.save(),  router_.save(), show_.save(),
          link_cost_.save(), frames_,       fault_,         idle_};
}

void Simulator::restore(const Snapshot& s) {
  cpu_.restore(s.cpu);
  ports_.restore(s.ports);
  system_.restore(s.system);
  bus_.refresh_copies();
  chain_.restore(s.chain);
  clock_.restore(s.clock);
  time_.restore(s.time);
  router_.restore(s.router);
  show_.restore(s.show);
  link_cost_.restore(s.link_cost);
  frames_ = s.frames;
  fault_ = s.fault;
  idle_ = s.idle;
}

}  // namespace sim
