#pragma once
// What watches and records a run: the show tracker (the effect on show, the passes), the block
// watch (the blocks the run must look at), the frame recorder (each frame the chain latches, as a
// record for the frame listeners) and the stack guard (SP from block to block).
#include "chain/driver_chain.h"
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"
#include "sim/run/block_watch.h"
#include "sim/run/frame_recorder.h"
#include "sim/run/show_tracker.h"
#include "sim/run/stack_guard.h"
#include "sim/timing/time_base.h"

namespace sim {

class RunObservers {
 public:
  // Everything given outlives the observers; the frame recorder listens to `chain`.
  RunObservers(const ElfImage& image, Cpu& cpu, const TimeBase& time, chain::DriverChain& chain)
      : show_(image),
        watch_(image, show_.main_loop()),
        frames_(show_, time, chain),
        stack_(cpu, image) {}
  RunObservers(const RunObservers&) = delete;
  RunObservers& operator=(const RunObservers&) = delete;

  ShowTracker& show() { return show_; }
  const ShowTracker& show() const { return show_; }
  const BlockWatch& watch() const { return watch_; }
  FrameRecorder& frames() { return frames_; }
  const FrameRecorder& frames() const { return frames_; }
  StackGuard& stack() { return stack_; }
  const StackGuard& stack() const { return stack_; }

 private:
  ShowTracker show_;
  BlockWatch watch_;
  FrameRecorder frames_;
  StackGuard stack_;
};

}  // namespace sim
