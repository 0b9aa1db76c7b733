// The stack: its high-water mark read exactly from what an image pushed, and SP below the region
// the linker script declares stopped as a firmware fault, before the block that would take it
// there runs, saying where and how deep.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;
using sim_test::kStackTop;

constexpr std::uint16_t kMovsR0One = 0x2001;
constexpr std::uint16_t kPushR0ToR7 = 0xB4FF;  // 32 bytes
constexpr std::uint16_t kPushR0 = 0xB401;      // 4 bytes
constexpr std::uint16_t kStrR0AtSp = 0x9000;   // str r0, [sp]
constexpr std::uint16_t kBranchToNext = 0xE7FF;
constexpr std::uint16_t kMovSpR1 = 0x468D;
constexpr std::uint16_t kBranchBackOne = 0xE7FD;  // to the instruction before this one
std::uint16_t sub_sp(unsigned bytes) { return static_cast<std::uint16_t>(0xB080 | bytes / 4); }

// `code` at 0x100 as the function "fill", with a stack region of `region` bytes below the top.
sim::ElfImage with_stack_region(const Code& code, std::uint32_t region) {
  const std::uint32_t size = code.here() - sim_test::kCodeBase;
  return sim::ElfImage({sim::Segment{0, sim_test::flash_bytes(code)}},
                       {{"__stack_start", "__stack_start", kStackTop - region, 0, false},
                        {"fill", "fill", sim_test::kCodeBase, size, true}});
}

TEST(Stack, HighWaterMarkIsExactlyTheDeepestStore) {
  const struct {
    const char* name;
    Code code;
    std::uint32_t used;
  } cases[] = {
      {"one register", Code().h(kMovsR0One).h(kPushR0), 4},
      {"eight registers", Code().h(kMovsR0One).h(kPushR0ToR7), 32},
      // The words between the pushed ones and the deepest store keep the paint.
      {"frame below the pushes", Code().h(kMovsR0One).h(kPushR0ToR7).h(sub_sp(16)).h(kStrR0AtSp),
       48},
      {"frame reserved, never written", Code().h(kMovsR0One).h(kPushR0).h(sub_sp(64)), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Code code = c.code;
    const auto image = with_stack_region(code.h(kBranchToNext).branch_to_self(), 512);
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    const sim::StackUse use = s.stack().use();
    EXPECT_EQ(use.used(), c.used);
    EXPECT_EQ(use.size(), 512u);
  }
}

TEST(Stack, BelowTheRegionIsAFault) {
  const struct {
    const char* name;
    Code code;
    std::uint32_t region;
    std::optional<std::string> cause;  // nothing: no fault
    std::uint32_t pc = 0;
  } cases[] = {
      {"down to the region's bottom", Code().h(sub_sp(64)).h(kStrR0AtSp).h(kBranchToNext), 64,
       std::nullopt},
      {"a frame past the bottom", Code().h(sub_sp(128)).h(kStrR0AtSp).h(kBranchToNext), 64,
       "stack overflow: SP 0x2000ff80, 64 bytes below the stack region (0x2000ffc0 to 0x20010000)",
       0x100},
      // 32 bytes a round: the third round ends 32 bytes below a 64-byte region.
      {"pushes in a loop", Code().h(kPushR0ToR7).h(kBranchBackOne), 64,
       "stack overflow: SP 0x2000ffa0, 32 bytes below the stack region (0x2000ffc0 to 0x20010000)",
       0x100},
      // SP set outright (read back after the block), then a push from there.
      {"a push after mov sp",
       Code().movw(1, 0xFF00).movt(1, 0x2000).h(kMovSpR1).h(kBranchToNext).h(kPushR0), 64,
       "stack overflow: SP 0x2000fefc, 196 bytes below the stack region (0x2000ffc0 to 0x20010000)",
       0x10C},
      // Below the region with no push: the block after the one that set SP does not run, though
      // it leaves SP as it is; no instruction of it takes SP lower, so the fault is at its start.
      {"a block that leaves SP below",
       Code().movw(1, 0xFF00).movt(1, 0x2000).h(kMovSpR1).h(kBranchToNext).h(kMovsR0One).h(kBranchToNext),
       64, "stack overflow: SP 0x2000ff00, 192 bytes below the stack region (0x2000ffc0 to 0x20010000)",
       0x10C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Code code = c.code;
    const auto image = with_stack_region(code.branch_to_self(), c.region);
    sim::Simulator s(image, sim::BoardKind::kTrio);
    const sim::Stop stop = s.run({});
    if (!c.cause) {
      EXPECT_EQ(stop, sim::Stop::kIdle);
      EXPECT_FALSE(s.fault());
      continue;
    }
    ASSERT_EQ(stop, sim::Stop::kFault);
    EXPECT_EQ(s.fault()->cause, *c.cause);
    EXPECT_EQ(s.fault()->pc, c.pc);
  }
}

// Without a declared region the stack is only measured, as far as it went.
TEST(Stack, NoDeclaredRegionNoFault) {
  Code code = Code().h(kMovsR0One).h(sub_sp(256)).h(kStrR0AtSp).h(kBranchToNext).branch_to_self();
  const auto image = sim_test::image(code);
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_EQ(s.stack().use().used(), 256u);
}

}  // namespace
