/*
 * Counts cycles and instructions a whole code block at a time. block() decodes and caches blocks;
 * settle() and settle_at() add the current block's cost to the totals once it is known where
 * control went; access() times a memory access inside the block still running. They share
 * current_, and settling clears it, so settling again adds nothing.
 */
#include "sim/block_clock.h"

#include <utility>

#include "sim/memory_map.h"

namespace sim {

namespace mm = memory_map;

BlockClock::BlockClock(CodeReader read_code, Classifier classify)
    : read_code_(std::move(read_code)), classify_(std::move(classify)), flash_blocks_(mm::kFlashSize / 2, nullptr) {}

const Block& BlockClock::block(std::uint32_t address, std::uint32_t size) {
  // One slot per halfword of flash: address 0x100 uses slot 0x80. A slot remembers the last size
  // asked for, so another size at the same address goes through the map.
  Block** slot = address < mm::kFlashSize ? &flash_blocks_[address >> 1] : nullptr;
  if (slot && *slot && (*slot)->size == size) return **slot;
  const std::uint64_t key = (std::uint64_t{address} << 32) | size;
  auto it = blocks_.find(key);
  if (it == blocks_.end()) {
    std::vector<std::uint8_t> code(size);
    if (size > 0) read_code_(address, code);
    auto b = std::make_unique<Block>(cycle_model_.decode(address, code));
    b->flags = classify_(*b);
    it = blocks_.emplace(key, std::move(b)).first;
  }
  // The map owns blocks by pointer, so the slots stay valid when it grows.
  if (slot) *slot = it->second.get();
  return *it->second;
}

const Block* BlockClock::settle(std::uint32_t next_address) {
  const Block* b = current_;
  if (!b) return nullptr;
  current_ = nullptr;
  if (b->exit_self_branch && next_address == b->exit_address) {
    // The block ran into an idle branch to itself: the idle loop itself is not counted.
    instructions_ += b->count - 1;
    // prefix[i] is the cost before instruction i, so this leaves out the final branch.
    cycle_ = block_cycle_ + b->prefix[b->count - 1];
    return nullptr;
  }
  instructions_ += b->count;
  // A conditional exit that did not fall through to end() was taken, which costs one cycle more.
  cycle_ = block_cycle_ + b->cost + (b->conditional_exit && next_address != b->end() ? 1 : 0);
  return b;
}

const Block* BlockClock::settle_at(std::uint32_t pc) {
  const Block* b = current_;
  if (!b) return nullptr;
  if (pc >= b->start && pc < b->end()) {
    // The instruction at pc has not run: with index 3, three instructions and prefix[3] cycles are
    // added.
    const std::uint32_t i = b->index_of(pc);
    if (i < b->count) {
      current_ = nullptr;
      instructions_ += i;
      cycle_ = block_cycle_ + b->prefix[i];
      return nullptr;
    }
  }
  return settle(pc);
}

BlockClock::Access BlockClock::access(bool store, unsigned size) {
  const Block* b = current_;
  if (!b) return {cycle_, instructions_, std::nullopt};
  const MemoryOp* ops = b->memory_ops.data();
  const std::size_t count = b->memory_ops.size();
  // Accesses are matched in program order, and operations passed over are not tried again.
  for (std::size_t i = op_cursor_; i < count; ++i) {
    if (ops[i].store == store && ops[i].size == size) {
      op_cursor_ = i + 1;
      return {block_cycle_ + ops[i].cycle, instructions_ + ops[i].instruction + 1u, ops[i].address};
    }
  }
  // With no match left, the access is timed as the last operation matched.
  if (op_cursor_ > 0) {
    const MemoryOp& last = ops[op_cursor_ - 1];
    return {block_cycle_ + last.cycle, instructions_ + last.instruction + 1u, last.address};
  }
  return {block_cycle_, instructions_, b->start};
}

}  // namespace sim
