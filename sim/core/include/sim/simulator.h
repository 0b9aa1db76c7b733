#pragma once
// The board simulator: a Cortex-M4 core running a firmware image against the board model (memory
// map, ports, system registers, ROM routines, the LED driver chain), with a cycle-approximate
// clock. Usable as a library: the command line, the debugger server, the VCD writer and the live
// view all drive or listen to this class.
//
// A facade over its parts: the core (Cpu), the peripheral pages (Bus) and the system side of the
// core's accesses (SystemAccess), the block cache and clock (BlockClock), the time base, the
// block-watch policy and the block entry, the pin path, the frame recorder, the show tracker, the
// stack guard, the debugger's stops and the run control. It builds them, wires the core's events to
// them and gives them out for reading.
//
// @warning Not thread-safe; every call must come from one thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "chain/driver_chain.h"
#include "sim/timing/block_clock.h"
#include "sim/run/block_entry.h"
#include "sim/run/block_watch.h"
#include "sim/board/board_profile.h"
#include "sim/debug/breakpoints.h"
#include "sim/machine/bus.h"
#include "sim/engine/cpu.h"
#include "sim/debug/debug_stops.h"
#include "sim/image/elf_image.h"
#include "sim/run/frame_recorder.h"
#include "sim/machine/pin_path.h"
#include "sim/run/link_cost.h"
#include "sim/run/run_control.h"
#include "sim/run/run_records.h"
#include "sim/run/show_tracker.h"
#include "sim/machine/snapshot.h"
#include "sim/run/stack_guard.h"
#include "sim/machine/system_access.h"
#include "sim/machine/system_peripherals.h"
#include "sim/timing/time_base.h"

namespace sim {

class Simulator : private CpuEvents {
 public:
  Simulator(const ElfImage& image, BoardKind board);
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void add_frame_listener(FrameRecorder::Listener l) { frames_.add_listener(std::move(l)); }
  void add_pin_listener(PinPath::Listener l) { pins_.add_listener(std::move(l)); }
  // Told of every charge of the clock (coverage and profiles); nullptr: none.
  void set_clock_observer(ClockObserver* observer) { clock_.set_observer(observer); }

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
  void clear_toggled_pins() { pins_.ports().clear_toggled(); }

  // The parts, for reading.
  const ElfImage& image() const { return image_; }
  const BoardProfile& board() const { return board_; }
  // The system peripherals (watchdog, clock system, flash read control, system control) and
  // their access log.
  const SystemPeripherals& registers() const { return system_; }
  const chain::DriverChain& driver_chain() const { return chain_; }
  const PinPath& pins() const { return pins_; }
  // What the link's bits cost so far, from the lines as the firmware drives them.
  const LinkCost& link_cost() const { return link_cost_; }
  const FrameRecorder& frames() const { return frames_; }
  const ShowTracker& show() const { return show_; }
  const TimeBase& time() const { return time_; }
  const StackGuard& stack() const { return stack_; }

  // Debugger access. Register numbers: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr.
  std::uint32_t read_register(int index) { return cpu_.reg(index); }
  void write_register(int index, std::uint32_t value);
  // A peripheral page is read as loads see it, without their effects (nothing logged).
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) const;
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
  void set_pin_filter(PinFilter* filter) { pins_.set_filter(filter); }
  // A change of a link line made by the wire itself at `cycle` (not before the last change), past
  // the filter.
  void inject_line(chain::Line line, bool level, std::uint64_t cycle);
  // The drivers past the first `drivers` see no edges from now on.
  void break_chain_after(int drivers) { chain_.break_after(drivers); }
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
  bool flip_memory_bit(std::uint32_t address, unsigned bit);

  // The machine's state, taken between runs; restore() goes back to it (breakpoints and listeners
  // stay as they are).
  Snapshot save() const;
  void restore(const Snapshot& snapshot);

 private:
  // The parts whose States make up a Snapshot, in its order.
  template <class Self>
  static auto parts_of(Self& self) {
    return std::tie(self.cpu_, self.pins_, self.link_cost_, self.system_, self.chain_, self.clock_,
                    self.time_, self.show_, self.frames_, self.run_);
  }

  // The core's hot hooks (Cpu::HotHooks).
  void on_block(std::uint32_t address, std::uint32_t size);
  void on_other_block(std::uint32_t address, std::uint32_t size);
  void on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value);
  // CpuEvents
  void on_code(CodeHook hook, std::uint32_t address) override;
  std::uint32_t on_mmio_read(std::uint32_t address, unsigned size) override;
  void on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
  void on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) override;
  void on_interrupt(std::uint32_t number) override;
  void on_watched_access(bool store, std::uint32_t address, unsigned size, std::uint64_t value) override;

  const ElfImage& image_;
  const BoardProfile& board_;
  SystemPeripherals system_;
  chain::DriverChain chain_;
  Cpu cpu_;
  LinkCost link_cost_;
  PinPath pins_;
  Breakpoints breakpoints_;
  Bus bus_;
  BlockClock clock_;
  ShowTracker show_;
  BlockWatch watch_;
  TimeBase time_;
  FrameRecorder frames_;
  StackGuard stack_;
  DebugStops debug_;
  RunControl run_;
  BlockEntry entry_;
  SystemAccess system_access_;
};

}  // namespace sim
