#pragma once
// The whole machine between two runs, as the sum of what each model saves: restoring it and running
// on gives the same frames, pin changes and cycles as the run it was saved from.
#include <array>
#include <cstdint>
#include <optional>

#include "chain/driver_chain.h"
#include "sim/block_clock.h"
#include "sim/cpu.h"
#include "sim/link_cost.h"
#include "sim/pin_router.h"
#include "sim/ports.h"
#include "sim/run_records.h"
#include "sim/show_tracker.h"
#include "sim/system_peripherals.h"
#include "sim/time_base.h"

namespace sim {

// Frames latched, in all and by kind.
struct FrameCounts {
  std::uint64_t total = 0;
  std::array<std::uint64_t, 2> by_kind{};  // indexed by index_of(kind)

  static std::size_t index_of(chain::FrameKind kind) {
    return kind == chain::FrameKind::kGrayscale ? 1 : 0;
  }
  void count(chain::FrameKind kind) {
    ++total;
    ++by_kind[index_of(kind)];
  }
};

struct Snapshot {
  Cpu::State cpu;  // registers and SRAM
  Ports::State ports;
  SystemPeripherals::State system;
  chain::DriverChain::State chain;
  BlockClock::State clock;
  TimeBase::State time;
  PinRouter::State router;
  ShowTracker::State show;
  LinkCost::State link_cost;
  FrameCounts frames;
  // How the run ended, when it has.
  std::optional<Fault> fault;
  std::optional<IdleReason> idle;
};

}  // namespace sim
