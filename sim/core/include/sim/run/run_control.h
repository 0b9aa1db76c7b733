#pragma once
// Run control: runs the core in slices up to the run's limits or one instruction at a time, and
// keeps why and where it stopped (a fault, idle, a breakpoint, a watchpoint, a step, a bound).
// The core's event handlers ask it whether the run goes on and tell it what stops the run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "sim/timing/block.h"
#include "sim/timing/block_clock.h"
#include "sim/debug/breakpoints.h"
#include "sim/engine/cpu.h"
#include "sim/debug/debug_stops.h"
#include "sim/image/elf_image.h"
#include "sim/run/frame_recorder.h"
#include "sim/run/run_observers.h"
#include "sim/run/run_records.h"
#include "sim/run/show_tracker.h"
#include "sim/timing/time_base.h"

namespace sim {

class RunControl {
 public:
  // Everything given outlives the run control, which listens to the frames for the frame limit.
  RunControl(Cpu& cpu, const ElfImage& image, BlockClock& clock, const TimeBase& time,
             RunObservers& observers, Breakpoints& breakpoints, DebugStops& debug)
      : cpu_(cpu),
        clock_(clock),
        breakpoints_(breakpoints),
        debug_(debug),
        show_(observers.show()),
        time_(time),
        frames_(observers.frames()),
        image_(image) {
    observers.frames().add_listener([this](const FrameRecord&) { frame_latched(); });
  }

  // Runs until a limit, the end of the program, a fault, a breakpoint, or until `stop_requested`
  // (polled after every slice of `slice_cycles` cycles) returns true. Resumable; a run that ended
  // idle or faulted stays so.
  Stop run(const Limits& limits, const std::function<bool()>& stop_requested,
           std::uint64_t slice_cycles);
  Stop step();
  // `action` runs between slices once the run reaches `due` (the first block at or after its cycle,
  // or at or after its simulated time); one at a time, and an action may schedule the next.
  struct Due {
    std::optional<std::uint64_t> cycle;
    std::optional<double> seconds;
  };
  void schedule(const Due& due, std::function<void()> action) {
    due_ = due;
    due_action_ = std::move(action);
  }
  // Called as each slice starts, before the core runs: for what is followed from the core's
  // registers and must be read back from them after a stop.
  void on_slice_start(std::function<void()> listener) { slice_start_ = std::move(listener); }

  // Whether a block starting at `cycle` runs on: no stop is pending and the slice has not ended.
  bool goes_on(std::uint64_t cycle) const { return !stop_pending_ && cycle < stop_cycle_; }
  // The run stops at the next block.
  void request_stop() { set_stop_pending(true); }
  bool stop_pending() const { return stop_pending_; }
  // From the block hook: the block at `address` does not run.
  void stop_here(std::uint32_t address);
  // From a code hook: the engine stops after this instruction.
  void stop_engine();
  void on_breakpoint(std::uint32_t address);
  void on_step();
  // A faulting access: the run's PC is the access's.
  void stop_at(std::uint32_t pc) { stop_pc_ = pc; }
  // From the core's events: an access that faults (the run stops at its instruction), an exception
  // the image takes (the run stops after it), the instruction after a watched access (the run
  // stops before it when a watchpoint hit).
  void on_access_fault(AccessFault fault, std::uint32_t address, unsigned size);
  void on_exception(std::uint32_t number);
  void on_watched() {
    if (debug_.hit()) stop_engine();
  }

  // A counted busy-wait: counted in one step up to the slice's end, unless a breakpoint inside it,
  // a single step or a debug hook needs it run instruction by instruction.
  void countdown(const Block& b, std::uint32_t address);
  // An idle loop while idling goes on: the rounds up to the slice's end counted in one step. True
  // when the engine runs the block instead.
  bool idle_loop(const Block& b, std::uint32_t address);

  // While a debugger holds the board, an image that idles goes on idling.
  bool idle_goes_on() const { return idle_goes_on_; }
  void set_idle_goes_on(bool on) { idle_goes_on_ = on; }
  // The passes after which the run stops before the next effect (0: none).
  std::uint64_t pass_limit() const { return pass_limit_; }
  // A frame latched.
  void frame_latched() {
    if (frame_limit_ && frames_.total() >= frame_limit_) set_stop_pending(true);
  }
  // Where the run stands, as the limits measure it.
  RunPosition position() const {
    const auto passes = show_.has_loop() ? std::optional(show_.passes_completed()) : std::nullopt;
    return {frames_.total(), passes, clock_.cycle(), time_.seconds_at(clock_.cycle())};
  }

  // The first fault stays; the run stops at the next block.
  void set_fault(std::string cause, std::uint32_t pc);
  void set_idle(IdleReason::Kind kind, std::uint32_t pc) {
    state_.idle = IdleReason{kind, pc, image_.describe(pc)};
  }
  const std::optional<Fault>& fault() const { return state_.fault; }
  const std::optional<IdleReason>& idle() const { return state_.idle; }

  // How the run ended, when it has.
  struct State {
    std::optional<Fault> fault;
    std::optional<IdleReason> idle;
  };
  const State& save() const { return state_; }
  void restore(const State& s) {
    state_ = s;
    stopped_on_breakpoint_.reset();
  }

 private:
  Stop run_slice(std::uint64_t stop_cycle);
  // The cycle from which the scheduled action is due, seen from now.
  std::uint64_t due_at() const;
  // The clock's common path ends where goes_on() does.
  void set_stop_pending(bool pending) {
    stop_pending_ = pending;
    clock_.run_until(pending ? 0 : stop_cycle_);
  }
  bool wfi_goes_on(std::uint32_t pc);
  void pass_over_breakpoint();
  bool by_instruction() const { return step_seen_ >= 0 || debug_.per_instruction(); }

  Cpu& cpu_;
  BlockClock& clock_;
  Breakpoints& breakpoints_;
  DebugStops& debug_;
  ShowTracker& show_;
  const TimeBase& time_;
  const FrameRecorder& frames_;
  const ElfImage& image_;

  std::uint64_t stop_cycle_ = 0;
  bool stop_pending_ = false;
  bool engine_stopped_ = false;  // this class asked the engine to stop
  std::optional<std::uint32_t> stop_pc_;
  bool breakpoint_hit_ = false;
  std::optional<std::uint32_t> stopped_on_breakpoint_;  // where the last run or step stopped at one
  int step_seen_ = -1;               // -1: not stepping
  bool code_has_step_hook_ = false;  // code translated while stepping
  bool step_done_ = false;
  std::uint64_t pass_limit_ = 0;
  std::uint64_t frame_limit_ = 0;
  bool idle_goes_on_ = false;
  State state_;
  std::function<void()> slice_start_;
  Due due_;
  std::function<void()> due_action_;
};

}  // namespace sim
