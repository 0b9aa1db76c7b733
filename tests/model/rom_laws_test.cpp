// The board model's ROM clock routines: the register values each image's set-up leaves.
#include "chip/rom_laws.h"

#include <gtest/gtest.h>

namespace {

using namespace chip::rom_laws;
using chip::rom::kSignalAclk;
using chip::rom::kSignalHsmclk;
using chip::rom::kSignalMclk;
using chip::rom::kSignalSmclk;
constexpr std::uint32_t kCtl0Reset = chip::reset::kCsCtl0;
constexpr std::uint32_t kCtl1Reset = chip::reset::kCsCtl1;

std::uint32_t configure_all(std::uint32_t ctl1, std::uint32_t mclk_divider) {
  ctl1 = configure_signal(ctl1, kSignalMclk, 4, mclk_divider);
  ctl1 = configure_signal(ctl1, kSignalAclk, 2, 0x1000'0000);
  ctl1 = configure_signal(ctl1, kSignalSmclk, 3, 0x1000'0000);
  ctl1 = configure_signal(ctl1, kSignalHsmclk, 3, 0x2000'0000);
  return configure_signal(ctl1, 0x1000'0000, 2, 0);  // names no signal: no change
}

TEST(RomLaws, ConfigureSignalSetsOnlyTheNamedFields) {
  EXPECT_EQ(configure_all(kCtl1Reset, 0x1000'0000), 0x1121'0234u);  // trio and duo
  EXPECT_EQ(configure_all(kCtl1Reset, 0), 0x1120'0234u);            // single-breath
  // SMCLK and HSMCLK share one source field: the later call wins for both.
  EXPECT_EQ(configure_signal(0x0000'0033, kSignalHsmclk, 2, 0) & 0x70, 0x20u);
}

TEST(RomLaws, DcoTargetPicksTheRangeWithTheSmallestTune) {
  const struct {
    std::uint32_t hertz;
    std::uint32_t ctl0;
  } cases[] = {
      {8'330'000, 0x0003'022A},   // range 3, tune -470
      {3'000'000, 0x0001'0000},   // a range centre exactly
      {48'000'000, 0x0005'0000},
      {100'000'000, 0x0001'0000},  // out of reach: unchanged
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hertz);
    EXPECT_EQ(set_dco_target(kCtl0Reset, c.hertz), c.ctl0);
  }
  const std::uint32_t reached = chip::clock_tree::dco_frequency(set_dco_target(kCtl0Reset, 8'330'000));
  EXPECT_NEAR(reached, 8'330'000, 8'330'000 / 1536);
}

}  // namespace
