// The board model's registers: the clock system's KEY lock and absent crystals, the watchdog
// password, the ports' function select and input readback.
#include <gtest/gtest.h>

#include "sim/ports.h"
#include "sim/system_registers.h"

namespace {

namespace a = sim::reg_address;

TEST(SystemRegisters, ClockSystemLockAndCrystalFlags) {
  sim::SystemRegisters r;
  EXPECT_EQ(r.frequency(chip::clock_tree::Signal::kMclk), 3'000'000u);

  r.write(a::kCsCtl1, 4, 0x0000'0034, 0);  // locked: refused
  EXPECT_EQ(r.ctl1(), 0x0000'0033u);
  EXPECT_EQ(r.locked_writes(), 1u);
  EXPECT_TRUE(r.log().back().ignored);

  r.write(a::kCsKey, 4, 0x695A, 0);
  const auto changed = r.write(a::kCsCtl1, 4, 0x0001'0034, 0);  // MCLK from the 24 MHz oscillator / 2
  EXPECT_TRUE(changed.clocks_changed);
  EXPECT_EQ(r.frequency(chip::clock_tree::Signal::kMclk), 12'000'000u);

  r.write(a::kCsClrifg, 4, 0x1, 0);  // no crystal: the flag is set again at once
  EXPECT_EQ(r.read(a::kCsIfg, 4, 0) & 1u, 1u);
  r.write(a::kCsKey, 4, 0, 0);
  EXPECT_TRUE(r.clock_system_locked());
  // BCLK runs from the absent low-frequency crystal at reset: it falls back to the reference oscillator.
  EXPECT_EQ(r.frequency(chip::clock_tree::Signal::kBclk), 32'768u);
}

TEST(SystemRegisters, WatchdogNeedsItsPassword) {
  struct Case {
    const char* name;
    std::uint32_t value;
    unsigned size;
    bool fault;
    bool held_after;
  };
  const Case cases[] = {
      {"hold with the password", 0x5A80, 2, false, true},
      {"wrong password", 0x1280, 2, true, false},
      {"byte write carries no password", 0x80, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SystemRegisters r;
    const auto result = r.write(a::kWatchdogCtl, c.size, c.value, 0);
    EXPECT_EQ(result.fault.has_value(), c.fault);
    EXPECT_EQ(r.watchdog_held(), c.held_after);
  }
}

TEST(Ports, FunctionSelectAndInputReadback) {
  sim::Ports p;
  const std::uint32_t pair_b = 0x20;  // P3 low byte, P4 high byte
  p.write(pair_b + sim::Ports::kDir + 1, 1, 0x08);   // P4.3 output
  p.write(pair_b + sim::Ports::kOut + 1, 1, 0x08);   // level high
  EXPECT_TRUE(p.driven(4, 3));
  EXPECT_EQ(p.read(pair_b + sim::Ports::kIn, 2), 0x0800u);
  p.write(pair_b + sim::Ports::kSelc + 1, 1, 0x08);  // toggles SEL0 and SEL1: function 3
  EXPECT_FALSE(p.driven(4, 3));
  EXPECT_EQ(p.read(pair_b + sim::Ports::kIn, 2), 0u);
  p.write(pair_b + sim::Ports::kSel1 + 1, 1, 0x00);  // function 1
  EXPECT_TRUE(p.primary_function_output(4, 3));
  EXPECT_FALSE(p.plain_output(4, 3));
  EXPECT_EQ(p.write(pair_b + sim::Ports::kIn, 1, 0xFF), 0u);  // IN is read only
}

}  // namespace
