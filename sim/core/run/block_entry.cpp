/*
 * Runs at the start of each block: it closes the block that just ended, checks the new one and
 * decides whether the CPU goes on. A plain block takes a short path, while flagged blocks, pending
 * calls and stop requests go through watched_block(). The ended block must be settled first, since
 * the cycle count and the stack checks build on it.
 */
#include "sim/run/block_entry.h"

#include <utility>

namespace sim {

[[gnu::noinline]] void BlockEntry::start(std::uint32_t address, std::uint32_t size) {
  const Block* ended = clock_.settle(address);
  const Block& b = clock_.block(address, size);
  stack_.enter(b);
  start(ended, b, address);
}

void BlockEntry::start(const Block* ended, const Block& b, std::uint32_t address) {
  stack_.ended(ended, b);
  block_ended(ended, show_);
  // Tested before clock_.enter(), so the overflowing block is not entered.
  if (stack_.overflows(b)) {
    // At the instruction taking SP lowest; a block that only inherits a low SP faults at its start.
    run_.set_fault(stack_.overflow_cause(b), b.sp_low_at ? b.sp_low_at : address);
    run_.stop_here(address);
    return;
  }
  if ((b.flags & kAtStart) == 0 && !show_.call_pending() && run_.goes_on(clock_.cycle())) {
    clock_.enter(b);
    return;
  }
  if (!watched_block(b, address)) return;
  // Asked again because watched_block() may have requested a stop, for instance at the pass limit.
  if (!run_.goes_on(clock_.cycle())) {
    run_.stop_here(address);
    return;
  }
  if (b.flags & kCountdown) {
    run_.countdown(b, address);
    return;
  }
  clock_.enter(b);
}

bool BlockEntry::watched_block(const Block& b, std::uint32_t address) {
  if (b.flags & (kDefaultHandler | kSelfLoop | kUsesFpu | kInRom)) {
    BlockCheck check = watch_.check(b, address, cpu_.reg(14), system_.page<SystemControlBlock>().fpu_enabled());
    // Only an idle loop without a fault may continue; idle_loop() then says whether the engine
    // still runs this block. Otherwise the idle state or fault is recorded and the run stops here.
    if (check.idle && !check.fault && run_.idle_goes_on()) return run_.idle_loop(b, address);
    if (check.idle) run_.set_idle(IdleReason::Kind::kSelfBranch, address);
    if (check.fault) run_.set_fault(std::move(*check.fault), address);
    if (check.idle || check.fault) {
      run_.stop_here(address);
      return false;
    }
  }
  if (show_.call_pending()) {
    // At the pass limit the call stays pending and the run stops before the callee. On resuming,
    // callee_starts() finds the arrival already used up, returns false, and the effect begins
    // then.
    if (show_.callee_starts(run_.pass_limit())) run_.request_stop();
    if (!run_.stop_pending()) show_.begin_effect(address, clock_.cycle(), seconds(), frames_.total());
  } else if (b.flags & kInMain) {
    show_.returned_to_main(clock_.cycle(), seconds());
  }
  return true;
}

}  // namespace sim
