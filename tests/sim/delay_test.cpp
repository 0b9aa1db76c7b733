// The firmware's busy-wait sequence (as its delay backend plans it) measures its nominal count of
// cycles in the simulator's clock, whether the counting loop runs in one step (no breakpoint in
// it), instruction by instruction (a breakpoint in it), or is cut by a run limit inside it.
#include <gtest/gtest.h>

#include "platform_backend/delay_backend.h"
#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

constexpr std::uint32_t kCounts[] = {3u, 6u, 15u, 16u, 17u, 250'000u, 1'000'000u, 196'608u, 50'000'000u};

sim_test::Code delay_code(std::uint32_t cycles) {
  sim_test::Code code;
  if (cycles <= platform::kLongestNopRun) return code.nops(cycles);
  const platform::DelayLoop loop = platform::plan_delay_loop(cycles);
  code.movw(3, static_cast<std::uint16_t>(loop.count & 0xFFFF));
  if (loop.setup_cycles == 2) code.movt(3, static_cast<std::uint16_t>(loop.count >> 16));
  code.h(0x3B01);  // subs r3, #1
  code.h(0xD1FD);  // bne back to the subs
  return code.nops(loop.pad);
}

// Instructions of the whole wait: the set-up, two a time round, the pad (or the NOP run).
std::uint64_t delay_instructions(std::uint32_t cycles) {
  if (cycles <= platform::kLongestNopRun) return cycles;
  const platform::DelayLoop loop = platform::plan_delay_loop(cycles);
  return loop.setup_cycles + 2ull * loop.count + loop.pad;
}

TEST(Delay, MeasuresItsNominalCycles) {
  for (std::uint32_t n : kCounts) {
    SCOPED_TRACE(n);
    const auto image = sim_test::image(delay_code(n).branch_to_self());
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    // The model's figures are those the delay was planned with, so the count is exact here; the
    // requirement is 1 %.
    EXPECT_EQ(s.cycles(), n);
    EXPECT_EQ(s.instructions(), delay_instructions(n));
    EXPECT_EQ(s.read_register(3), 0u);
  }
}

// With a breakpoint on the loop's `subs`, every time round stops there with the counter and clock
// as stepping gives them; once it is removed the rest of the wait still measures its count.
TEST(Delay, BreakpointInsideTheLoop) {
  for (std::uint32_t n : kCounts) {
    if (n <= platform::kLongestNopRun) continue;
    SCOPED_TRACE(n);
    const platform::DelayLoop loop = platform::plan_delay_loop(n);
    const std::uint32_t subs = sim_test::kCodeBase + 4 * loop.setup_cycles;
    const auto image = sim_test::image(delay_code(n).branch_to_self());
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_TRUE(s.add_breakpoint(subs));
    for (std::uint32_t round = 0; round < std::min<std::uint32_t>(loop.count, 3); ++round) {
      ASSERT_EQ(s.run({}), sim::Stop::kBreakpoint);
      EXPECT_EQ(s.read_register(15), subs);
      EXPECT_EQ(s.cycles(), loop.setup_cycles + 3ull * round);
      EXPECT_EQ(s.read_register(3), loop.count - round);
    }
    ASSERT_TRUE(s.remove_breakpoint(subs));
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    EXPECT_EQ(s.cycles(), n);
    EXPECT_EQ(s.instructions(), delay_instructions(n));
  }
}

// A cycle limit inside the loop stops at the start of the first time round at or past it, with the
// counter and the flags its last `subs` left (a non-zero result: Z clear, C set).
TEST(Delay, RunLimitInsideTheLoop) {
  for (std::uint32_t n : kCounts) {
    const platform::DelayLoop loop = platform::plan_delay_loop(n);
    if (n <= platform::kLongestNopRun || loop.count < 4) continue;
    SCOPED_TRACE(n);
    const auto image = sim_test::image(delay_code(n).branch_to_self());
    sim::Simulator s(image, sim::BoardKind::kTrio);
    const std::uint32_t round = loop.count / 2;  // the limit falls one cycle into this time round
    sim::Limits limits;
    limits.cycles = loop.setup_cycles + 3ull * round + 1;
    ASSERT_EQ(s.run(limits), sim::Stop::kBound);
    EXPECT_EQ(s.cycles(), loop.setup_cycles + 3ull * (round + 1));
    EXPECT_EQ(s.instructions(), loop.setup_cycles + 2ull * (round + 1));
    EXPECT_EQ(s.read_register(15), sim_test::kCodeBase + 4 * loop.setup_cycles);
    EXPECT_EQ(s.read_register(3), loop.count - round - 1);
    EXPECT_EQ(s.read_register(16) >> 28, 0x2u) << "NZCV";
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    EXPECT_EQ(s.cycles(), n);
    EXPECT_EQ(s.instructions(), delay_instructions(n));
  }
}

}  // namespace
