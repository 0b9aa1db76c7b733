#pragma once
// The whole machine between two runs: the State of each of its parts, in the order the simulator
// lists them (Simulator::parts_of, which must list exactly these), and nothing else. Restoring it
// and running on gives the same frames, pin changes and cycles as the run it was saved from.
#include <tuple>

#include "chain/driver_chain.h"
#include "sim/timing/block_clock.h"
#include "sim/engine/cpu.h"
#include "sim/run/frame_recorder.h"
#include "sim/machine/pin_path.h"
#include "sim/run/link_cost.h"
#include "sim/run/run_control.h"
#include "sim/run/show_tracker.h"
#include "sim/machine/system_peripherals.h"
#include "sim/timing/time_base.h"

namespace sim {

using Snapshot = std::tuple<Cpu::State,  // registers and SRAM
                            PinPath::State, LinkCost::State, SystemPeripherals::State,
                            chain::DriverChain::State,
                            BlockClock::State, TimeBase::State, ShowTracker::State, FrameRecorder::State,
                            RunControl::State>;  // how the run ended, when it has

}  // namespace sim
