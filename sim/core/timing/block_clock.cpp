#include "sim/timing/block_clock.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "sim/timing/cycle_model.h"
#include "sim/machine/memory_map.h"

namespace sim {

namespace mm = memory_map;

BlockClock::BlockClock(CodeReader read_code, Classifier classify, WatchedFlags watched)
    : read_code_(std::move(read_code)),
      classify_(std::move(classify)),
      watched_(watched),
      flash_blocks_(mm::kFlashSize / 2, &unseen_),
      cycle_model_(std::make_unique<CycleModel>()) {
  unseen_.size = ~std::uint32_t{0};
  none_.watched_end = true;
  index_accesses(none_);
}

BlockClock::~BlockClock() = default;

// Not yet seen at this address with this size (or not in flash).
[[gnu::noinline]] const Block& BlockClock::find_or_decode(std::uint32_t address, std::uint32_t size) {
  const Block** slot = address < mm::kFlashSize ? &flash_blocks_[address >> 1] : nullptr;
  const std::uint64_t key = (std::uint64_t{address} << 32) | size;
  auto it = blocks_.find(key);
  if (it == blocks_.end()) {
    std::vector<std::uint8_t> code(size);
    if (size > 0) read_code_(address, code);
    auto b = std::make_unique<Block>(cycle_model_->decode(address, code));
    b->flags = classify_(*b);
    b->fall_through = b->end();
    b->taken_cost = b->cost + (b->conditional_exit ? cycle_costs::kTaken : 0u);
    b->watched_end = (b->flags & watched_.at_end) != 0 || b->exit_self_branch;
    const bool moves_sp = b->sp_delta != 0 || b->sp_low != 0;
    if ((b->flags & watched_.at_start) == 0 && !moves_sp) b->plain_size = size;
    index_accesses(*b);
    it = blocks_.emplace(key, std::move(b)).first;
  }
  if (slot) *slot = it->second.get();
  return *it->second;
}

// Block::next_op, from the last listed access back to the first.
void BlockClock::index_accesses(Block& b) {
  const std::size_t count = b.memory_ops.size();
  if (count >= kNoOp) throw std::length_error("a block with more listed accesses than indexable");
  b.next_op.assign((count + 1) * kAccessKinds, kNoOp);
  for (std::size_t i = count; i-- > 0;) {
    const auto row = b.next_op.begin() + static_cast<std::ptrdiff_t>(i * kAccessKinds);
    std::copy_n(row + kAccessKinds, kAccessKinds, row);
    const MemoryOp& op = b.memory_ops[i];
    if (op.size <= 4) row[access_kind(op.store, op.size)] = static_cast<std::uint16_t>(i);
  }
}

const Block* BlockClock::settle_at(std::uint32_t pc) {
  const Block* b = current_;
  if (b == &none_) return nullptr;
  if (pc >= b->start && pc < b->end()) {
    const std::uint32_t i = b->index_of(pc);
    if (i < b->count) {
      clear_running();
      state_.instructions += i;
      state_.cycle = state_.block_cycle + b->prefix[i];
      if (i > 0) {
        state_.resume_pc = pc;
        state_.resume_cost = b->prefix[i + 1] - b->prefix[i];
        update_plain_until();
      }
      if (observer_) observer_->charged(*b, i, b->prefix[i], pc);
      return nullptr;
    }
  }
  return settle(pc);
}

void BlockClock::resumed(const Block& b) {
  state_.resume_pc = 0;
  update_plain_until();
  if (b.count == 0) return;
  // Signed: in the stopped block the instruction may have cost more (a load after the ALU result
  // it uses) or less (a load pipelined after a load).
  state_.block_cycle = static_cast<std::uint64_t>(static_cast<std::int64_t>(state_.block_cycle) +
                                                 static_cast<std::int64_t>(state_.resume_cost) -
                                                 static_cast<std::int64_t>(b.prefix[1]));
}

// An access not in the block's list keeps the position of the last listed one. Without a running
// block, the instruction is not known.
BlockClock::Access BlockClock::unlisted_access() const {
  const Block* b = current_;
  if (b == &none_) return {state_.cycle, state_.instructions, std::nullopt};
  const MemoryOp* ops = b->memory_ops.data();
  if (op_cursor_ > 0) {
    const MemoryOp& last = ops[op_cursor_ - 1];
    return {state_.block_cycle + last.cycle, state_.instructions + last.instruction + 1u, last.address};
  }
  return {state_.block_cycle, state_.instructions, b->start};
}

}  // namespace sim
