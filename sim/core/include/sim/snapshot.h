#pragma once
// The whole machine between two runs: the State of each of its parts, in the order the simulator
// lists them (Simulator::parts_of, which must list exactly these), and nothing else. Restoring it
// and running on gives the same frames, pin changes and cycles as the run it was saved from.
#include <tuple>

#include "chain/driver_chain.h"
#include "sim/block_clock.h"
#include "sim/cpu.h"
#include "sim/frame_recorder.h"
#include "sim/pin_path.h"
#include "sim/run_control.h"
#include "sim/show_tracker.h"
#include "sim/system_peripherals.h"
#include "sim/time_base.h"

namespace sim {

using Snapshot = std::tuple<Cpu::State,  // registers and SRAM
                            PinPath::State, SystemPeripherals::State, chain::DriverChain::State,
                            BlockClock::State, TimeBase::State, ShowTracker::State, FrameRecorder::State,
                            RunControl::State>;  // how the run ended, when it has

}  // namespace sim
