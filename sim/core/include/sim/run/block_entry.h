#pragma once
// The block hook's out-of-line path: what happens as a block starts that the clock alone cannot let
// run (one with flags, one after a block whose end acts, one that moves SP, or any while a call
// from main is pending or the run is to stop). In order: the block that
// ended is told to the stack guard and the show; a stack overflow, a fault or idling stops the run
// before the block; calls from main start the show's effects and count its passes; a counted
// busy-wait goes to the run control; else the block runs.
#include <cstdint>

#include "sim/timing/block.h"
#include "sim/timing/block_clock.h"
#include "sim/run/block_watch.h"
#include "sim/engine/cpu.h"
#include "sim/run/frame_recorder.h"
#include "sim/machine/machine.h"
#include "sim/run/run_control.h"
#include "sim/run/run_observers.h"
#include "sim/run/show_tracker.h"
#include "sim/run/stack_guard.h"
#include "sim/machine/system_peripherals.h"
#include "sim/timing/time_base.h"

namespace sim {

class BlockEntry {
 public:
  // Every part outlives the entry.
  BlockEntry(const Machine& machine, BlockClock& clock, const TimeBase& time, RunObservers& observers,
             RunControl& run)
      : clock_(clock), stack_(observers.stack()), show_(observers.show()), run_(run),
        watch_(observers.watch()), cpu_(machine.cpu()), system_(machine.system()), time_(time),
        frames_(observers.frames()) {}

  // The block of `size` bytes at `address` starts, and the clock's common path could not let it
  // (BlockClock::enter_plain): the running block settles, the stack guard enters the new one, and
  // start() below. Blocks that move SP come here, so the stack guard sees every change of SP; a
  // block the common path lets run leaves SP as it is, within the stack region, where the block
  // before it was let run (or left it).
  void start(std::uint32_t address, std::uint32_t size);
  // The block `b` at `address` starts, after `ended` (none: no block ran), which the clock has
  // settled; the stack guard has entered `b`.
  void start(const Block* ended, const Block& b, std::uint32_t address);

 private:
  // The checks and show events of a block with flags, or with a call or a stop pending. False when
  // the run stops before the block.
  bool watched_block(const Block& b, std::uint32_t address);
  double seconds() const { return time_.seconds_at(clock_.cycle()); }

  BlockClock& clock_;
  StackGuard& stack_;
  ShowTracker& show_;
  RunControl& run_;
  const BlockWatch& watch_;
  const Cpu& cpu_;
  const SystemPeripherals& system_;  // whether the FPU is enabled
  const TimeBase& time_;
  const FrameRecorder& frames_;
};

}  // namespace sim
