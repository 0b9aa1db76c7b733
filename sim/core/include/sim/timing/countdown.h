#pragma once
// Counted busy-waits run in one step: a block that is `subs rN, #1; bne` to itself with N = n runs
// n - 1 more times round and once through. All but the last time round are counted at once, with
// the register and flags they leave; the last runs in the engine.
#include <cstdint>

#include "sim/timing/block.h"
#include "sim/timing/block_clock.h"
#include "sim/engine/cpu.h"

namespace sim {

// The countdown block `b` is about to start, and the run stops at the first block start at or past
// `stop_cycle` (beyond the clock's cycle). Counts the rounds to skip; returns true when the run
// stops inside the loop, at the start of the round where running it in the engine would stop (the
// block does not start then).
bool fast_forward_countdown(const Block& b, Cpu& cpu, BlockClock& clock, std::uint64_t stop_cycle);

}  // namespace sim
