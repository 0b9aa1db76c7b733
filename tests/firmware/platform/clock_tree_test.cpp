// Clock readbacks worked out from clock-system register values.
#include "platform/clock_tree.h"

#include <gtest/gtest.h>

namespace {

using clock_tree::Registers;
using clock_tree::Signal;

struct Case {
  const char* name;
  Registers registers;
  std::uint32_t aclk, mclk, smclk, hsmclk, bclk;
};

// CTL1 after the trio set-up: MCLK 24 MHz oscillator / 2, ACLK reference / 2, SMCLK DCO / 2, HSMCLK
// DCO / 4. single-breath: the same but MCLK undivided, and the DCO in range 3 tuned by -470.
constexpr std::uint32_t kTrioCtl1 = 0x1121'0234;
constexpr std::uint32_t kSingleCtl1 = 0x1120'0234;
constexpr std::uint32_t kSingleCtl0 = 0x0003'022A;  // 12 MHz x (1536 - 470) / 1536 = 8,328,125 Hz

const Case kCases[] = {
    {"reset values", {0x0001'0000, 0x0000'0033, 0x0F, true, true}, 32'768, 3'000'000, 3'000'000,
     3'000'000, 32'768},
    {"trio set-up", {0x0001'0000, kTrioCtl1, 0x0F, true, true}, 16'384, 12'000'000, 1'500'000,
     750'000, 32'768},
    {"single-breath set-up", {kSingleCtl0, kSingleCtl1, 0x0F, true, true}, 16'384, 24'000'000,
     4'164'062, 2'082'031, 32'768},
    {"reference oscillator at 128 kHz", {0x0001'0000, kTrioCtl1, 0x800F, true, true}, 64'000,
     12'000'000, 1'500'000, 750'000, 128'000},
    {"a working crystal of unset frequency", {0x0001'0000, 0x0000'0033, 0x0F, false, false}, 0,
     3'000'000, 3'000'000, 3'000'000, 0},
    {"BCLK from the reference oscillator", {0x0001'0000, 0x0000'1033, 0x0F, false, false}, 0,
     3'000'000, 3'000'000, 3'000'000, 32'768},
    {"DCO range 5 tuned up by 511", {0x0005'01FF, 0x0000'0033, 0x0F, true, true}, 32'768,
     63'968'750, 63'968'750, 63'968'750, 32'768},
};

TEST(ClockTree, ReadbacksFromRegisterValues) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clock_tree::signal_frequency(Signal::kAclk, c.registers), c.aclk);
    EXPECT_EQ(clock_tree::signal_frequency(Signal::kMclk, c.registers), c.mclk);
    EXPECT_EQ(clock_tree::signal_frequency(Signal::kSmclk, c.registers), c.smclk);
    EXPECT_EQ(clock_tree::signal_frequency(Signal::kHsmclk, c.registers), c.hsmclk);
    EXPECT_EQ(clock_tree::signal_frequency(Signal::kBclk, c.registers), c.bclk);
  }
}

}  // namespace
