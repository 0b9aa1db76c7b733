#pragma once
// The block cache and the cycle accounting. Every translated block is decoded once (CycleModel)
// and kept; the clock advances by a block's cost when the next block starts, the taken-branch
// penalty settled from the next block's address. Inside a block, the cycle of a peripheral access
// is the block's start plus the cost of the instructions before it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "sim/timing/block.h"
#include "sim/timing/cycle_costs.h"
#include "sim/machine/memory_map.h"

namespace sim {

class CycleModel;

// Told of every charge of the clock, for profiles of a run (none by default, at no cost then).
class ClockObserver {
 public:
  virtual ~ClockObserver() = default;
  // The first `ran` instructions of `b` ran, costing `cycles`; execution goes on at `next`.
  virtual void charged(const Block& b, std::uint32_t ran, std::uint64_t cycles, std::uint32_t next) = 0;
  // A whole run of `b`, as the clock's common path tells it: `cycles` is the block's cost, or its
  // taken cost when its conditional exit branched.
  virtual void charged_whole(const Block& b, std::uint64_t cycles, std::uint32_t next) {
    charged(b, b.count, cycles, next);
  }
  // `rounds` whole runs of the looping block `b`, each branching back to its start, costing `cycles`.
  virtual void repeated(const Block& b, std::uint64_t rounds, std::uint64_t cycles) = 0;
};

class BlockClock {
 public:
  // Reads a block's code on first sight; sets the flags the owner watches in it.
  using CodeReader = std::function<void(std::uint32_t address, std::span<std::uint8_t> out)>;
  using Classifier = std::function<std::uint32_t(const Block&)>;
  // The flags that need the owner's closer look before a block starts and after it ends.
  struct WatchedFlags {
    std::uint32_t at_start;
    std::uint32_t at_end;
  };

  // The instruction behind an access of the running block.
  struct Access {
    std::uint64_t cycle;
    std::uint64_t instructions;  // retired up to and including it
    std::optional<std::uint32_t> pc;  // unknown without a running block
  };

  BlockClock(CodeReader read_code, Classifier classify, WatchedFlags watched);
  ~BlockClock();
  BlockClock(const BlockClock&) = delete;
  BlockClock& operator=(const BlockClock&) = delete;

  // The count of cycles and instructions between runs, and the cost kept for a block stopped
  // inside (the block cache is derived, not state).
  struct State {
    std::uint64_t block_cycle = 0;  // when the running block started
    std::uint64_t cycle = 0;
    std::uint64_t instructions = 0;
    // A block stopped inside resumes as a block of its own, whose first instruction is costed
    // without the one before it: the cost it had in the stopped block is kept for it (0: none).
    std::uint32_t resume_pc = 0;
    std::uint32_t resume_cost = 0;
  };
  const State& save() const { return state_; }
  void restore(const State& s) {
    clear_running();
    state_ = s;
    update_plain_until();
  }

  const Block& block(std::uint32_t address, std::uint32_t size) {
    if (address < memory_map::kFlashSize) {
      const Block* b = flash_blocks_[address >> 1];
      if (b->size == size) [[likely]] return *b;
    }
    return find_or_decode(address, size);
  }

  // The block hook's common path: when the block at `address` may start without a closer look, the
  // running block settles and that block enters, as settle() and enter() would, and the result is
  // true; else nothing changes. It may when a block ran and its end needs nothing, the new block's
  // start needs nothing and it leaves SP as it is, no observer listens, no stopped block is to
  // resume and the clock is before run_until(). (No block ran before the first block of a run, so
  // a call from main that a stop left pending, or an SP read back then, is not missed.)
  bool enter_plain(std::uint32_t address, std::uint32_t size) {
    const Block& ended = *current_;
    if (ended.watched_end || address >= memory_map::kFlashSize) return false;
    const Block& b = *flash_blocks_[address >> 1];
    const std::uint64_t cycle =
        state_.block_cycle + (address == ended.fall_through ? ended.cost : ended.taken_cost);
    if (b.plain_size != size || cycle >= plain_until_) return false;
    state_.instructions += ended.count;
    state_.cycle = state_.block_cycle = cycle;
    current_ = &b;
    op_cursor_ = 0;
    return true;
  }
  // The same common path for a run an observer listens to (enter_plain turns every block away
  // then): the observer is told of the block that ended as settle() tells it. Called after
  // enter_plain turned a block away, so that a run without an observer pays nothing for it.
  bool enter_observed(std::uint32_t address, std::uint32_t size) {
    const Block& ended = *current_;
    if (ended.watched_end || address >= memory_map::kFlashSize) return false;
    const Block& b = *flash_blocks_[address >> 1];
    const std::uint64_t cycles = address == ended.fall_through ? ended.cost : ended.taken_cost;
    if (b.plain_size != size || state_.block_cycle + cycles >= observed_until_) return false;
    state_.instructions += ended.count;
    state_.cycle = state_.block_cycle = state_.block_cycle + cycles;
    current_ = &b;
    op_cursor_ = 0;
    observer_->charged_whole(ended, cycles, address);
    return true;
  }
  // Blocks starting from `cycle` on are not plain: the end of the run's slice, or 0 while a stop
  // is pending.
  void run_until(std::uint64_t cycle) {
    run_until_ = cycle;
    update_plain_until();
  }

  // The block hook's first step: the running block has ended and execution goes on at
  // `next_address`. Returns the block that ended (nullptr: none was running).
  const Block* settle(std::uint32_t next_address) {
    const Block* b = current_;
    if (b == &none_) return nullptr;
    clear_running();
    if (b->exit_self_branch && next_address == b->exit_address) [[unlikely]] {
      if (b->self_loop) {
        // A round of the idle loop run in the engine (single steps, a breakpoint on it): as long
        // as each round that repeat() counts, so that stepping and running agree on the time.
        ++state_.instructions;
        state_.cycle = state_.block_cycle + b->cost + cycle_costs::kTaken;
        if (observer_) [[unlikely]] observer_->charged(*b, 1, state_.cycle - state_.block_cycle, next_address);
        return b;
      }
      // The block ran into an idle branch to itself: the idle loop itself is not counted.
      state_.instructions += b->count - 1;
      state_.cycle = state_.block_cycle + b->prefix[b->count - 1];
      if (observer_) [[unlikely]] observer_->charged(*b, b->count - 1, state_.cycle - state_.block_cycle, next_address);
      return nullptr;
    }
    state_.instructions += b->count;
    state_.cycle =
        state_.block_cycle + b->cost + (b->conditional_exit && next_address != b->end() ? cycle_costs::kTaken : 0u);
    if (observer_) [[unlikely]] observer_->charged(*b, b->count, state_.cycle - state_.block_cycle, next_address);
    return b;
  }
  // After the engine returned with its PC at `pc`: counts the part of the block that ran. Returns
  // the block when it ran to its end (as settle does).
  const Block* settle_at(std::uint32_t pc);
  void enter(const Block& b) {
    current_ = &b;
    state_.block_cycle = state_.cycle;
    op_cursor_ = 0;
    if (b.start == state_.resume_pc) [[unlikely]] resumed(b);
  }
  // The PC was moved by hand: the next block does not resume a stopped one.
  void forget_resume() {
    state_.resume_pc = 0;
    update_plain_until();
  }
  // The block about to start does not run (the engine stops before it).
  void leave() { clear_running(); }
  // Counts `rounds` runs of a looping block that ran without hooks (a fast-forwarded busy-wait),
  // each ending in its taken branch back.
  void repeat(const Block& b, std::uint64_t rounds) {
    const std::uint64_t cycles = rounds * (b.cost + cycle_costs::kTaken);
    state_.cycle += cycles;
    state_.instructions += rounds * b.count;
    if (observer_) [[unlikely]] observer_->repeated(b, rounds, cycles);
  }
  // Cycles a sleeping core spends (WFI under a debugger): no instruction runs.
  void sleep(std::uint64_t cycles) { state_.cycle += cycles; }
  void set_observer(ClockObserver* observer) {
    observer_ = observer;
    update_plain_until();
  }

  // The next listed access of this direction and size in the running block (accesses come in
  // program order; an unlisted one keeps the last position).
  Access access(bool store, unsigned size) { return access_at(next_access(store, size)); }
  // The cursor past that access without working out its cycle: the index of its listed access,
  // or kNoOp (unlisted). For access_at() when the access turns out to matter.
  std::uint16_t next_access(bool store, unsigned size) {
    if (size > 4) [[unlikely]] return kNoOp;
    // With no block running, none_'s one row: no access listed.
    const std::uint16_t i = current_->next_op[op_cursor_ * kAccessKinds + access_kind(store, size)];
    if (i != kNoOp) [[likely]] op_cursor_ = i + 1u;
    return i;
  }
  // The instruction behind the access next_access() found, before the running block ends.
  Access access_at(std::uint16_t i) const {
    if (i == kNoOp) [[unlikely]] return unlisted_access();
    const MemoryOp& op = current_->memory_ops[i];
    return {state_.block_cycle + op.cycle, state_.instructions + op.instruction + 1u, op.address};
  }

  std::uint64_t cycle() const { return state_.cycle; }
  std::uint64_t instructions() const { return state_.instructions; }
  const Block* current() const { return current_ == &none_ ? nullptr : current_; }
  std::uint64_t block_cycle() const { return state_.block_cycle; }

 private:
  const Block& find_or_decode(std::uint32_t address, std::uint32_t size);
  static void index_accesses(Block& b);
  void resumed(const Block& b);
  void clear_running() {
    current_ = &none_;
    op_cursor_ = 0;
  }
  void update_plain_until() {
    plain_until_ = state_.resume_pc != 0 || observer_ ? 0 : run_until_;
    observed_until_ = state_.resume_pc != 0 || !observer_ ? 0 : run_until_;
  }
  Access unlisted_access() const;

  CodeReader read_code_;
  Classifier classify_;
  WatchedFlags watched_;
  // Blocks: an index by half-word address for flash, a map for the rest. The slots of blocks not
  // yet seen hold `unseen_`, of no size the engine gives.
  Block unseen_;
  std::vector<const Block*> flash_blocks_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;
  std::unique_ptr<CycleModel> cycle_model_;

  ClockObserver* observer_ = nullptr;
  // The running block; `none_` (watched at its end, so never plain) when none runs.
  Block none_;
  const Block* current_ = &none_;
  std::size_t op_cursor_ = 0;
  State state_{};
  std::uint64_t run_until_ = 0;
  std::uint64_t plain_until_ = 0;  // run_until_, or 0 while an observer listens or a stopped block is to resume
  // run_until_ while an observer listens and no stopped block is to resume, else 0
  std::uint64_t observed_until_ = 0;
};

}  // namespace sim
