#pragma once
// The whole machine between two runs, as the sum of what each model saves: restoring it and running
// on gives the same frames, pin changes and cycles as the run it was saved from.
#include <optional>

#include "chain/driver_chain.h"
#include "sim/timing/block_clock.h"
#include "sim/engine/cpu.h"
#include "sim/run/frame_recorder.h"
#include "sim/machine/pin_path.h"
#include "sim/run/run_records.h"
#include "sim/run/show_tracker.h"
#include "sim/machine/system_peripherals.h"
#include "sim/timing/time_base.h"

namespace sim {

struct Snapshot {
  Cpu::State cpu;  // registers and SRAM
  PinPath::State pins;
  SystemPeripherals::State system;
  chain::DriverChain::State chain;
  BlockClock::State clock;
  TimeBase::State time;
  ShowTracker::State show;
  FrameRecorder::State frames;
  // How the run ended, when it has.
  std::optional<Fault> fault;
  std::optional<IdleReason> idle;
};

}  // namespace sim
