#pragma once
// The board simulator: a Cortex-M4 core running a firmware image against the board model (memory
// map, ports, system registers, ROM routines, the LED driver chain), with a cycle-approximate
// clock. Usable as a library: the command line, the debugger server, the VCD writer and the live
// view all drive or listen to this class.
//
// A facade over its parts: the core (Cpu), the peripheral pages (Bus), the block cache and clock
// (BlockClock), the time base, the block-watch policy, the pin router, the show tracker, the stack
// paint, the debugger's stops and the run control; it wires the core's events to them.
//
// @warning Not thread-safe; every call must come from one thread.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/block_clock.h"
#include "sim/block_watch.h"
#include "sim/board_profile.h"
#include "sim/breakpoints.h"
#include "sim/bus.h"
#include "sim/cpu.h"
#include "sim/debug_stops.h"
#include "sim/elf_image.h"
#include "sim/link_cost.h"
#include "sim/pin_router.h"
#include "sim/ports.h"
#include "sim/run_control.h"
#include "sim/run_records.h"
#include "sim/show_tracker.h"
#include "sim/snapshot.h"
#include "sim/stack_paint.h"
#include "sim/system_peripherals.h"
#include "sim/time_base.h"

namespace sim {

class Simulator : private CpuEvents {
 public:
  using FrameListener = std::function<void(const FrameRecord&)>;
  using PinListener = std::function<void(const PinChange&)>;

  Simulator(const ElfImage& image, BoardKind board);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void add_frame_listener(FrameListener listener) { frame_listeners_.push_back(std::move(listener)); }
  void add_pin_listener(PinListener listener) { pin_listeners_.push_back(std::move(listener)); }
  // Told of every charge of the clock (coverage and profiles); nullptr: none.
  void set_clock_observer(ClockObserver* observer) { clock_.set_observer(observer); }

  // Runs until a limit, the end of the program, a fault, a breakpoint, or until `stop_requested`
  // (polled after every slice of `slice_cycles` simulated cycles) returns true. Resumable; a run
  // that ended idle or faulted stays so.
  Stop run(const Limits& limits, const std::function<bool()>& stop_requested = {},
           std::uint64_t slice_cycles = 200'000) {
    const auto position_now = [this] { return position(); };
    return run_.run(limits, position_now, stop_requested, slice_cycles);
  }
  // Executes exactly one instruction.
  Stop step() { return run_.step(); }

  std::uint64_t cycles() const { return clock_.cycle(); }
  std::uint64_t instructions() const { return clock_.instructions(); }
  std::uint64_t frames() const { return frames_.total; }
  std::uint64_t frames_of(chain::FrameKind kind) const {
    return frames_.by_kind[FrameCounts::index_of(kind)];
  }
  std::uint64_t passes_completed() const { return show_.passes_completed(); }
  bool has_show_loop() const { return show_.main_loop().first_loop_call.has_value(); }
  double seconds() const { return time_.seconds_at(clock_.cycle()); }
  double seconds_at(std::uint64_t cycle) const { return time_.seconds_at(cycle); }
  std::uint32_t mclk_hz() const { return time_.mclk_hz(); }
  // The first of `limits` the run has reached, if any.
  std::optional<Limit> limit_reached(const Limits& limits) const {
    return sim::limit_reached(limits, position());
  }
  const std::string& effect() const { return show_.effect(); }
  const std::vector<EffectSegment>& effect_segments() const { return show_.segments(); }
  // Whether the last segment's function is still running (its end is now).
  bool effect_running() const { return show_.segment_open(); }
  const std::optional<Fault>& fault() const { return run_.fault(); }
  bool idle() const { return run_.idle().has_value(); }
  const std::optional<IdleReason>& idle_reason() const { return run_.idle(); }
  StackUse stack_use() const { return measure_stack(cpu_, image_.initial_sp(), stack_limit_); }
  bool line_level(chain::Line line) const { return router_.level(line); }
  // What the link's bits cost so far (fed by every pin change).
  const LinkCost& link_cost() const { return link_cost_; }
  // Per port p (1 to 10): the driven pins whose level changed since the last clear.
  std::array<std::uint8_t, 11> toggled_pins() const { return ports_.toggled(); }
  void clear_toggled_pins() { ports_.clear_toggled(); }

  const ElfImage& image() const { return image_; }
  const BoardProfile& board() const { return board_; }
  // The system peripherals (watchdog, clock system, flash read control, system control) and their access log.
  const SystemPeripherals& registers() const { return system_; }
  const Ports& ports() const { return ports_; }
  const chain::DriverChain& driver_chain() const { return chain_; }

  // Debugger access. Register numbers: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr.
  std::uint32_t read_register(int index) { return cpu_.reg(index); }
  void write_register(int index, std::uint32_t value);
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) { return cpu_.read(address, out); }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in);
  bool add_breakpoint(std::uint32_t address) { return breakpoints_.add(address); }
  bool remove_breakpoint(std::uint32_t address) { return breakpoints_.remove(address); }
  bool has_breakpoint(std::uint32_t address) const { return breakpoints_.at(address & ~1u); }
  // Any address and length; the range may span memory and peripheral pages. Costs nothing while
  // none is set; while any is, every load and store takes the engine's slow path.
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
  // The frame latched last, if any.
  const std::optional<FrameRecord>& last_frame() const { return last_frame_; }

  // The machine's state, taken between runs; restore() goes back to it (breakpoints and listeners
  // stay as they are).
  Snapshot save() const;
  void restore(const Snapshot& snapshot);

 private:
  // The core's hot hooks (Cpu::HotHooks).
  void on_block(std::uint32_t address, std::uint32_t size);
  void on_trapped_store(std::uint32_t address, unsigned size, std::uint32_t value);
  // CpuEvents
  void on_code(CodeHook hook, std::uint32_t address) override;
  std::uint32_t on_mmio_read(std::uint32_t address, unsigned size) override;
  void on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) override;
  void on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) override;
  void on_interrupt(std::uint32_t number) override;
  void on_watched_access(bool store, std::uint32_t address, unsigned size) override;

  void load_memory();
  // A block that needs more than the clock and SP (or the first of a run).
  void block_start(std::uint32_t address, std::uint32_t size);
  void watched_block_start(const Block* ended, const Block& b, std::uint32_t address);
  bool watched_block(const Block& b, std::uint32_t address);
  // The block `b` (none: no block ran) has ended: SP read back when its decoding could not follow
  // it, and a call from main told to the show.
  void settled(const Block* b);
  // A fault (true) when `b`, about to run, would take SP below the stack region.
  bool stack_overflows(const Block& b);
  void port_store(std::uint32_t offset, unsigned size, std::uint32_t value, const BlockClock::Access& at);
  void on_rom_routine(std::uint32_t address);
  void clock_changed(std::uint64_t cycle);
  void on_frame(const chain::Frame& frame);
  RunPosition position() const {
    return {frames(), has_show_loop() ? std::optional(passes_completed()) : std::nullopt, cycles(),
            seconds()};
  }

  const ElfImage& image_;
  const BoardProfile& board_;
  Ports ports_;
  SystemPeripherals system_;
  chain::DriverChain chain_;
  Cpu cpu_;
  Breakpoints breakpoints_;
  Bus bus_;
  BlockClock clock_;
  PinRouter router_;
  ShowTracker show_;
  BlockWatch watch_;
  TimeBase time_;
  LinkCost link_cost_;
  FrameCounts frames_;
  std::vector<FrameListener> frame_listeners_;
  std::vector<PinListener> pin_listeners_;
  std::optional<FrameRecord> last_frame_;
  DebugStops debug_;
  RunControl run_;
  std::uint32_t stack_limit_ = 0;
  std::uint32_t stack_bottom_ = 0;  // of the declared stack region (0: none declared)
  std::uint32_t sp_ = 0;            // SP as the blocks' decoded changes have moved it
};

}  // namespace sim
