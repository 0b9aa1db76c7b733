#pragma once
// The board simulator: a Cortex-M4 core running a firmware image against the board model (memory
// map, ports, system registers, ROM routines, the LED driver chain), with a cycle-approximate
// clock. Usable as a library: the command line, the debugger server, the VCD writer and the live
// view all drive or listen to this class.
//
// A small facade composing three parts: the machine's wiring (Machine: the core, the memories, the
// pages at their bases, the pin path, the driver chain), the run's observers (RunObservers: the show
// tracker, the block watch, the frame recorder, the stack guard) and run control (RunControl), with
// the clock and time base they share and the debugger's stops. It takes the core's events and hands
// each to the part it concerns (the hot hooks inline, bound to its members), and gives the parts out
// for reading.
//
// @warning Not thread-safe; every call must come from one thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "chain/driver_chain.h"
#include "sim/board/board_profile.h"
#include "sim/debug/breakpoints.h"
#include "sim/debug/debug_stops.h"
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"
#include "sim/machine/machine.h"
#include "sim/machine/pin_path.h"
#include "sim/machine/snapshot.h"
#include "sim/machine/system_access.h"
#include "sim/machine/system_peripherals.h"
#include "sim/run/block_entry.h"
#include "sim/run/frame_recorder.h"
#include "sim/run/run_control.h"
#include "sim/run/run_observers.h"
#include "sim/run/run_records.h"
#include "sim/run/show_tracker.h"
#include "sim/run/stack_guard.h"
#include "sim/timing/block_clock.h"
#include "sim/timing/time_base.h"

namespace sim {

class Simulator : private CpuEvents {
 public:
  Simulator(const ElfImage& image, BoardKind board);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void add_frame_listener(FrameRecorder::Listener l) { observers_.frames().add_listener(std::move(l)); }
  void add_pin_listener(PinPath::Listener l) { machine_.pins().add_listener(std::move(l)); }
  // Told of every charge of the clock (coverage and profiles); nullptr: none.
  // While one listens, the engine calls a block hook of its own (on_observed_block), so that a
  // plain run's block hook stays as it is.
  void set_clock_observer(ClockObserver* observer);

  // Runs until a limit, the end of the program, a fault, a breakpoint, or until `stop_requested`
  // (polled after every slice of `slice_cycles` simulated cycles) returns true. Resumable; a run
  // that ended idle or faulted stays so.
  Stop run(const Limits& limits, const std::function<bool()>& stop_requested = {},
           std::uint64_t slice_cycles = 200'000) {
    return run_.run(limits, stop_requested, slice_cycles);
  }
  // Executes exactly one instruction.
  Stop step() { return run_.step(); }

  std::uint64_t cycles() const { return clock_.cycle(); }
  std::uint64_t instructions() const { return clock_.instructions(); }
  double seconds() const { return time_.seconds_at(clock_.cycle()); }
  // The first of `limits` the run has reached, if any.
  std::optional<Limit> limit_reached(const Limits& limits) const {
    return sim::limit_reached(limits, run_.position());
  }
  const std::optional<Fault>& fault() const { return run_.fault(); }
  const std::optional<IdleReason>& idle_reason() const { return run_.idle(); }
  // Starts anew the driven pins that changed (pins().ports().toggled()).
  void clear_toggled_pins() { machine_.pins().ports().clear_toggled(); }

  // The parts, for reading.
  const ElfImage& image() const { return machine_.image(); }
  const BoardProfile& board() const { return machine_.board(); }
  // The system peripherals (watchdog, clock system, flash read control, system control) and
  // their access log.
  const SystemPeripherals& registers() const { return machine_.system(); }
  const chain::DriverChain& driver_chain() const { return machine_.chain(); }
  const PinPath& pins() const { return machine_.pins(); }
  // What the link's bits cost so far, from the lines as the firmware drives them.
  const LinkCost& link_cost() const { return machine_.link_cost(); }
  const FrameRecorder& frames() const { return observers_.frames(); }
  const ShowTracker& show() const { return observers_.show(); }
  const TimeBase& time() const { return time_; }
  const StackGuard& stack() const { return observers_.stack(); }

  // Debugger access. Register numbers: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr.
  std::uint32_t read_register(int index) { return machine_.cpu().reg(index); }
  void write_register(int index, std::uint32_t value);
  // A peripheral page is read as loads see it, without their effects (nothing logged).
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) const {
    return machine_.read(address, out);
  }
  // A peripheral page is written through its model, as the core's stores are.
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in);
  bool add_breakpoint(std::uint32_t address) { return breakpoints_.add(address); }
  bool remove_breakpoint(std::uint32_t address) { return breakpoints_.remove(address); }
  bool has_breakpoint(std::uint32_t address) const { return breakpoints_.at(address & ~1u); }
  // Any range (see DebugStops: counted, and a write watchpoint stops only at a store that changes
  // it); while any is set, every load and store takes the slow path.
  bool add_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
    return debug_.add_watchpoint(kind, address, length);
  }
  bool remove_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
    return debug_.remove_watchpoint(kind, address, length);
  }
  // The watchpoint that ended the last run or step.
  const std::optional<WatchHit>& watch_hit() const { return debug_.hit(); }
  // Removes every breakpoint and watchpoint: the run goes on as if none had been set.
  void clear_debug_stops() {
    breakpoints_.clear();
    debug_.clear_watchpoints();
  }
  // While a debugger holds the board, an image that idles goes on idling: simulated time passes,
  // a breakpoint in the idle loop hits, and the run stops only at a limit or a stop request.
  void set_idle_goes_on(bool on) { run_.set_idle_goes_on(on); }
  // Calls `listener` with the address of every instruction in [begin, end] that executes, counted
  // busy-waits included, until stop_trace(). One trace at a time.
  void trace_code(std::uint32_t begin, std::uint32_t end,
                  std::function<void(std::uint32_t)> listener) {
    debug_.trace_code(begin, end, std::move(listener));
  }
  void stop_trace() { debug_.stop_trace(); }

  // Faults from outside the firmware (the fault injector), applied between slices or on the wire.
  // `filter` stands between the port pins and the pin listeners and chain (nullptr: none).
  void set_pin_filter(PinFilter* filter) { machine_.pins().set_filter(filter); }
  // A change of a link line made by the wire itself at `cycle` (not before the last change), past
  // the filter.
  void inject_line(chain::Line line, bool level, std::uint64_t cycle);
  // The drivers past the first `drivers` see no edges from now on.
  void break_chain_after(int drivers) { machine_.chain().break_after(drivers); }
  // `action` runs between slices once the run reaches `due` (RunControl::schedule).
  void schedule(const RunControl::Due& due, std::function<void()> action) {
    run_.schedule(due, std::move(action));
  }
  // A brown-out, between slices: the core, SRAM and the system peripherals back to `at_reset` (a
  // save() before the run), the ports too (their lines falling as the wire shows), and the core
  // starts again from its reset vector; time goes on. The drivers keep their latched values, or
  // lose them and their shift registers.
  void brown_out(const Snapshot& at_reset, bool drivers_keep_values);
  // Inverts bit `bit` (0 to 7) of the byte at `address` in flash or SRAM; false outside them.
  bool flip_memory_bit(std::uint32_t address, unsigned bit) { return machine_.flip_memory_bit(address, bit); }

  // The machine's state, taken between runs; restore() goes back to it (breakpoints and listeners
  // stay as they are).
  Snapshot save() const;
  void restore(const Snapshot& snapshot);

 private:
  // The parts whose States make up a Snapshot, in its order.
  template <class Self>
  static auto parts_of(Self& self) {
    return std::tie(self.machine_.cpu(), self.machine_.pins(), self.machine_.link_cost(),
                    self.machine_.system(), self.machine_.chain(),
                    self.clock_, self.time_, self.observers_.show(), self.observers_.frames(), self.run_);
  }

  // The core's hot hooks (Cpu::HotHooks).
  void on_block(std::uint32_t address, std::uint32_t size);
  void on_observed_block(std::uint32_t address, std::uint32_t size);
  void on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value);
  // CpuEvents
  void on_code(CodeHook hook, std::uint32_t address) override;
  std::uint32_t on_mmio_read(std::uint32_t address, unsigned size) override;
  void on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
  void on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) override;
  void on_interrupt(std::uint32_t number) override;
  void on_watched_access(bool store, std::uint32_t address, unsigned size, std::uint64_t value) override;

  Machine machine_;
  Breakpoints breakpoints_;
  TimeBase time_;
  RunObservers observers_;
  BlockClock clock_;
  DebugStops debug_;
  RunControl run_;
  // The block hook's out-of-line path, and the core's accesses to the system pages and ROM calls.
  BlockEntry entry_;
  SystemAccess system_access_;
};

}  // namespace sim
