#pragma once
// A translated block as the block hook sees it: its timing, what it watches for, and the table of
// its accesses that may reach a peripheral.
#include <cstdint>
#include <vector>

namespace sim {

// A memory access of the block that may reach a peripheral (not SP- or PC-relative), in program
// order; used to find which instruction made an MMIO access.
struct MemoryOp {
  std::uint16_t instruction;  // index in the block
  bool store;
  std::uint8_t size;      // bytes per access
  std::uint32_t cycle;    // cycles before the instruction (prefix[instruction])
  std::uint32_t address;  // of the instruction
};

// Listed accesses by direction and size in bytes (0 to 4; sizes 0 and 3 are never listed), for
// Block::next_op.
inline constexpr unsigned kAccessKinds = 10;
constexpr unsigned access_kind(bool store, unsigned size) { return (store ? 5u : 0u) + size; }
inline constexpr std::uint16_t kNoOp = 0xFFFF;

struct Block {
  std::uint32_t start = 0;
  std::uint32_t size = 0;
  std::uint32_t count = 0;  // instructions
  std::uint32_t cost = 0;   // cycles, a conditional exit counted as not taken
  // What the block hook reads on every block first, in one cache line; the per-instruction
  // tables last.
  bool conditional_exit = false;  // +1 cycle when the next block is not the fall-through
  bool ends_with_call = false;    // BL or BLX
  bool self_loop = false;         // one unconditional branch to itself
  bool exit_self_branch = false;  // the last instruction branches to itself
  bool uses_fpu = false;
  bool wfi = false;
  bool undecodable = false;        // Capstone could not decode the whole block
  // SP writes that no decoding fixes (mov sp, rN; ldr sp; a conditional one): SP is read back after
  // the block instead of following sp_delta.
  bool sp_unknown = false;
  std::uint32_t exit_address = 0;  // address of the last instruction
  // What the block does to SP, by its push, pop, sub sp and add sp: the change when it has run,
  // the lowest point relative to its start (<= 0), and the instruction that reaches that point.
  std::int32_t sp_delta = 0;
  std::int32_t sp_low = 0;
  std::uint32_t sp_low_at = 0;
  // The block is a counted busy-wait, `subs rN, #1` and `bne` back to itself: the register N
  // (-1: it is not such a loop).
  int countdown_register = -1;
  // What the simulator watches for in this block beyond its timing (its own bits; 0: nothing).
  std::uint32_t flags = 0;
  // Set by the block cache, for the block hook's common path: the next block when the exit branch
  // is not taken (end()), the cycles when it is (cost, plus one for a conditional exit), whether
  // the block's end needs more than the clock (a flag acting there, or an idle branch to itself),
  // and its size when its start needs nothing more and it leaves SP as it is (else none a block
  // has).
  std::uint32_t fall_through = 0;
  std::uint32_t taken_cost = 0;
  bool watched_end = false;
  std::uint32_t plain_size = ~std::uint32_t{0};
  // Also set by the block cache: for each position i in memory_ops (0 to their count) and each
  // access kind, the index of the first listed access of that kind from i on (kNoOp: none).
  std::vector<std::uint16_t> next_op;
  std::vector<std::uint32_t> address;  // of each instruction
  std::vector<std::uint32_t> prefix;   // cycles before instruction i; prefix[count] == cost
  std::vector<MemoryOp> memory_ops;

  std::uint32_t end() const { return start + size; }
  // Index of the instruction at `address`, or count when it is not in the block.
  std::uint32_t index_of(std::uint32_t address) const;
};

}  // namespace sim
