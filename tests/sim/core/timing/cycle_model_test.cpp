// Cycle costs of decoded blocks under the documented Cortex-M4 model.
#include <gtest/gtest.h>

#include <vector>

#include "sim/timing/cycle_model.h"

namespace {

// Writes each halfword low byte first, the little-endian order in which Thumb code sits in memory:
// 0x6808 becomes 08 68. A 32-bit instruction is given as two halfwords, the leading one first.
std::vector<std::uint8_t> bytes(std::initializer_list<std::uint16_t> halfwords) {
  std::vector<std::uint8_t> b;
  for (auto h : halfwords) {
    b.push_back(static_cast<std::uint8_t>(h));
    b.push_back(static_cast<std::uint8_t>(h >> 8));
  }
  return b;
}

// The code lists refer to arrays that live as long as the `cases` table they are written in, so a
// CostCase copied out of that table must not outlive it.
struct CostCase {
  const char* name;
  std::initializer_list<std::uint16_t> code;
  std::uint32_t cost;
  bool conditional_exit;
};

TEST(CycleModel, BlockCosts) {
  // Where loads pipeline, the first costs 2 and the next 1, so two cost 3. An address computed
  // just before adds a wait: ADDS 1, load 2, wait 1 make 4. A conditional exit is priced as not
  // taken: SUBS 1 and BNE 1 make 2.
  const CostCase cases[] = {
      {"two loads pipeline", {0x6808, 0x681A}, 3, false},
      {"three loads pipeline", {0x6808, 0x681A, 0x682C}, 4, false},
      {"a load after a register-offset store does not pipeline", {0x5088, 0x6808, 0x681A}, 4, false},
      {"a load waits for the address its predecessor computed", {0x3104, 0x6808}, 4, false},
      {"load to PC", {0xF8D0, 0xF000}, 5, false},
      {"push two, pop two with PC", {0xB510, 0xBD10}, 7, false},
      {"subs and a conditional branch, not taken", {0x3B01, 0xD1FD}, 2, true},
      {"table branch", {0xE8DF, 0xF000}, 6, false},
      {"divide (fixed mid value)", {0xFBB1, 0xF0F2}, 7, false},
      {"long multiply", {0xFBA2, 0x0103}, 1, false},
      {"unconditional branch", {0xE7FE}, 2, false},
      {"call", {0xF000, 0xF800}, 2, false},
      {"nops", {0xBF00, 0xBF00, 0xBF00}, 3, false},
      // Multiple loads and stores: 1 + the registers, 1 more for a load of PC.
      {"stmia r0!, {r1-r3}", {0xC00E}, 4, false},
      {"ldmia r0!, {r1, r2}", {0xC806}, 3, false},
      {"ldm.w r0, {r1-r4}", {0xE890, 0x001E}, 5, false},
      {"stmdb r0!, {r1, r2}", {0xE920, 0x0006}, 3, false},
      {"ldmia.w sp!, {r4, pc} (a return)", {0xE8BD, 0x8010}, 4, false},
      {"push one", {0xB480}, 2, false},
      {"ldrd", {0xE9D2, 0x0100}, 3, false},
      {"strd", {0xE9C2, 0x0100}, 3, false},
      {"a store", {0x6008}, 1, false},
      {"a byte store, then a load: it does not pipeline", {0x7008, 0x6808}, 3, false},
      {"multiply", {0x4348}, 1, false},
      {"return by bx lr", {0x4770}, 2, false},
      {"call by blx r3", {0x4798}, 2, false},
      {"cbz, not taken", {0xB100}, 1, true},
      {"wfi", {0xBF30}, 1, false},
      // The floating-point unit.
      {"vldr", {0xED90, 0x0A00}, 2, false},
      {"vstr", {0xED80, 0x0A00}, 2, false},
      {"vpush {s0-s3}", {0xED2D, 0x0A04}, 5, false},
      {"vdiv.f32", {0xEE80, 0x0A20}, 14, false},
      {"vsqrt.f32", {0xEEB1, 0x0AE0}, 14, false},
      {"vadd.f32", {0xEE30, 0x0A20}, 1, false},
  };
  sim::CycleModel model;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto code = bytes(c.code);
    const sim::Block b = model.decode(0x100, code);
    EXPECT_FALSE(b.undecodable);
    EXPECT_EQ(b.cost, c.cost);
    EXPECT_EQ(b.conditional_exit, c.conditional_exit);
    // The last prefix entry is the cost of the whole block, so the two must agree for every case.
    EXPECT_EQ(b.prefix.back(), b.cost);
  }
}

TEST(CycleModel, FlagsAndPrefixes) {
  sim::CycleModel model;
  // The branch offset counts from the instruction's address plus 4, so 0xE7FE (-4) lands on
  // itself. Below, 0xE7FD (-6) at 0x102 lands on 0x100: the block repeats, but its branch does not
  // target itself.
  const auto self = bytes({0xE7FE});
  EXPECT_TRUE(model.decode(0x100, self).self_loop);
  const auto back = bytes({0xBF00, 0xE7FD});  // nop; b 0x100 (not to itself)
  EXPECT_FALSE(model.decode(0x100, back).self_loop);
  const auto fp = bytes({0xEE30, 0x0A20});  // vadd.f32 s0, s0, s1
  EXPECT_TRUE(model.decode(0x100, fp).uses_fpu);
  const auto call = bytes({0xBF00, 0xF000, 0xF800});
  const auto b = model.decode(0x100, call);
  EXPECT_TRUE(b.ends_with_call);
  // The address of the BL itself, after the two-byte NOP, not 0x106 where the call returns.
  EXPECT_EQ(b.exit_address, 0x102u);
  // Cycles spent before each instruction, then the total: 0, NOP 1, BL 2 more.
  EXPECT_EQ(b.prefix, (std::vector<std::uint32_t>{0, 1, 3}));
}

// The PUSH (through SP) and the literal load (through PC) are left out; the three accesses through
// r2 and r0 remain.
TEST(CycleModel, OnlyPeripheralCandidateAccessesAreListed) {
  sim::CycleModel model;
  // push {r4, lr}; ldr r0, [pc, #0]; ldrb.w r3, [r2, #34]; strb.w r3, [r2, #34]; strh r1, [r0, #2]
  const auto code = bytes({0xB510, 0x4800, 0xF892, 0x3022, 0xF882, 0x3022, 0x8041});
  const auto b = model.decode(0x100, code);
  ASSERT_EQ(b.memory_ops.size(), 3u);
  EXPECT_FALSE(b.memory_ops[0].store);
  EXPECT_EQ(b.memory_ops[0].size, 1);
  // An index counted from 0 in instructions, not a byte offset, which would be 4 here.
  EXPECT_EQ(b.memory_ops[0].instruction, 2);
  EXPECT_TRUE(b.memory_ops[1].store);
  EXPECT_EQ(b.memory_ops[2].size, 2);
}

}  // namespace
