// The firmware's busy-wait sequence (as its delay backend plans it) measures its nominal count of
// cycles in the simulator's clock, whether the counting loop runs in one step (no breakpoint in
// it), instruction by instruction (a breakpoint in it), or is cut by a run limit inside it.
#include <gtest/gtest.h>

#include <string>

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
// counter and the flags its last `subs` left (a non-zero result: Z clear, C set); one that falls in
// the last time round stops where the loop falls through, with the counter at zero (Z and C set).
// The limit falls `offset` cycles into a time round, from the middle of the loop to its last ones,
// where skipping rounds one too many would stop past it.
TEST(Delay, RunLimitInsideTheLoop) {
  for (std::uint32_t n : kCounts) {
    const platform::DelayLoop loop = platform::plan_delay_loop(n);
    if (n <= platform::kLongestNopRun || loop.count < 4) continue;
    const std::uint32_t subs = sim_test::kCodeBase + 4 * loop.setup_cycles;
    const struct {
      std::uint32_t round;  // the time round the limit falls in
      std::uint32_t offset;
    } cases[] = {{loop.count / 2, 1},  {loop.count - 3, 1}, {loop.count - 2, 1},
                 {loop.count - 2, 2}, {loop.count - 1, 0}, {loop.count - 1, 1}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(n) + " cycles, round " + std::to_string(c.round) + " of " +
                   std::to_string(loop.count) + ", +" + std::to_string(c.offset));
      // One NOP after the wait, so that a stop where the loop falls through is not the idle loop.
      const auto image = sim_test::image(delay_code(n).nops(1).branch_to_self());
      sim::Simulator s(image, sim::BoardKind::kTrio);
      sim::Limits limits;
      limits.cycles = loop.setup_cycles + 3ull * c.round + c.offset;
      ASSERT_EQ(s.run(limits), sim::Stop::kBound);
      const std::uint32_t stop_round = c.offset == 0 ? c.round : c.round + 1;
      if (stop_round < loop.count) {
        EXPECT_EQ(s.cycles(), loop.setup_cycles + 3ull * stop_round);
        EXPECT_EQ(s.instructions(), loop.setup_cycles + 2ull * stop_round);
        EXPECT_EQ(s.read_register(15), subs);
        EXPECT_EQ(s.read_register(3), loop.count - stop_round);
        EXPECT_EQ(s.read_register(16) >> 28, 0x2u) << "NZCV";
      } else {
        // The last time round is two cycles: the branch back is not taken.
        EXPECT_EQ(s.cycles(), loop.setup_cycles + 3ull * loop.count - 1);
        EXPECT_EQ(s.instructions(), loop.setup_cycles + 2ull * loop.count);
        EXPECT_EQ(s.read_register(15), subs + 4);
        EXPECT_EQ(s.read_register(3), 0u);
        EXPECT_EQ(s.read_register(16) >> 28, 0x6u) << "NZCV";
      }
      ASSERT_EQ(s.run({}), sim::Stop::kIdle);
      EXPECT_EQ(s.cycles(), n + 1);
      EXPECT_EQ(s.instructions(), delay_instructions(n) + 1);
    }
  }
}

}  // namespace
