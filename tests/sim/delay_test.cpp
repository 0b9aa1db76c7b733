// The firmware's busy-wait sequence (as its delay backend plans it) measures its nominal count of
// cycles in the simulator's clock.
#include <gtest/gtest.h>

#include "platform_backend/delay_backend.h"
#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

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

TEST(Delay, MeasuresItsNominalCycles) {
  for (std::uint32_t n : {3u, 6u, 15u, 16u, 17u, 250'000u, 1'000'000u, 196'608u, 50'000'000u}) {
    SCOPED_TRACE(n);
    const auto image = sim_test::image(delay_code(n).branch_to_self());
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    // The model's figures are those the delay was planned with, so the count is exact here; the
    // requirement is 1 %.
    EXPECT_EQ(s.cycles(), n);
  }
}

}  // namespace
