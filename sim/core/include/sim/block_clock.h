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

#include "sim/cycle_model.h"

namespace sim {

class BlockClock {
 public:
  // Reads a block's code on first sight; sets the flags the owner watches in it.
  using CodeReader = std::function<void(std::uint32_t address, std::span<std::uint8_t> out)>;
  using Classifier = std::function<std::uint32_t(const Block&)>;

  // The instruction behind an access of the running block.
  struct Access {
    std::uint64_t cycle;
    std::uint64_t instructions;  // retired up to and including it
    std::optional<std::uint32_t> pc;  // unknown without a running block
  };

  BlockClock(CodeReader read_code, Classifier classify);

  const Block& block(std::uint32_t address, std::uint32_t size);

  // The block hook's first step: the running block has ended and execution goes on at
  // `next_address`. Returns the block that ended (nullptr: none was running).
  const Block* settle(std::uint32_t next_address);
  // After the engine returned with its PC at `pc`: counts the part of the block that ran. Returns
  // the block when it ran to its end (as settle does).
  const Block* settle_at(std::uint32_t pc);
  void enter(const Block& b) {
    current_ = &b;
    block_cycle_ = cycle_;
    op_cursor_ = 0;
  }
  // The block about to start does not run (the engine stops before it).
  void leave() { current_ = nullptr; }
  // Counts code that ran without hooks (a fast-forwarded busy-wait).
  void advance(std::uint64_t cycles, std::uint64_t instructions) {
    cycle_ += cycles;
    instructions_ += instructions;
  }

  // The next listed access of this direction and size in the running block (accesses come in
  // program order; an unlisted one keeps the last position).
  Access access(bool store, unsigned size);

  std::uint64_t cycle() const { return cycle_; }
  std::uint64_t instructions() const { return instructions_; }
  const Block* current() const { return current_; }
  std::uint64_t block_cycle() const { return block_cycle_; }

 private:
  CodeReader read_code_;
  Classifier classify_;
  // Blocks: an index by half-word address for flash, a map for the rest.
  std::vector<Block*> flash_blocks_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;
  CycleModel cycle_model_;

  const Block* current_ = nullptr;
  std::uint64_t block_cycle_ = 0;
  std::size_t op_cursor_ = 0;
  std::uint64_t cycle_ = 0;
  std::uint64_t instructions_ = 0;
};

}  // namespace sim
