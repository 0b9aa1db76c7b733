// The board model's registers: the clock system's KEY lock and absent crystals, the watchdog
// password, the ports' function select and input readback.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "chip/memory_map.h"
#include "sim/machine/access_log.h"
#include "sim/machine/clock_system.h"
#include "sim/machine/flash_read_control.h"
#include "sim/machine/ports.h"
#include "sim/machine/system_control.h"
#include "sim/machine/system_peripherals.h"
#include "sim/machine/watchdog.h"

namespace {

namespace a = chip::reg;

// Accesses by register address, as the firmware makes them.
std::uint32_t read_at(sim::Peripheral& page, std::uint32_t address, unsigned size) {
  return page.read(address - page.base(), size, 0);
}
sim::StoreEffect write_at(sim::Peripheral& page, std::uint32_t address, unsigned size, std::uint32_t value) {
  return page.write(address - page.base(), size, value, 0);
}

TEST(ClockSystem, LockAndCrystalFlags) {
  sim::AccessLog log;
  sim::ClockSystem r(log, chip::memory_map::kClockSystemPage);
  EXPECT_EQ(r.frequency(chip::clock_tree::Signal::kMclk), 3'000'000u);

  write_at(r, a::kCsCtl1, 4, 0x0000'0034);  // locked: refused
  EXPECT_EQ(r.ctl1(), 0x0000'0033u);
  EXPECT_EQ(r.locked_writes(), 1u);
  EXPECT_TRUE(log.events().back().ignored);
  EXPECT_EQ(log.events().back().address, a::kCsCtl1);

  write_at(r, a::kCsKey, 4, 0x695A);
  const auto changed = write_at(r, a::kCsCtl1, 4, 0x0001'0034);  // MCLK from the 24 MHz oscillator / 2
  EXPECT_TRUE(changed.clocks_changed);
  EXPECT_EQ(r.frequency(chip::clock_tree::Signal::kMclk), 12'000'000u);

  write_at(r, a::kCsClrifg, 4, 0x1);  // no crystal: the flag is set again at once
  EXPECT_EQ(read_at(r, a::kCsIfg, 4) & 1u, 1u);
  write_at(r, a::kCsKey, 4, 0);
  EXPECT_TRUE(r.locked());
  // BCLK runs from the absent low-frequency crystal at reset: it falls back to the reference oscillator.
  EXPECT_EQ(r.frequency(chip::clock_tree::Signal::kBclk), 32'768u);
}

TEST(Watchdog, NeedsItsPassword) {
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
    sim::AccessLog log;
    sim::Watchdog r(log, chip::memory_map::kWatchdogPage);
    const auto result = write_at(r, a::kWatchdogCtl, c.size, c.value);
    EXPECT_EQ(result.fault.has_value(), c.fault);
    EXPECT_EQ(r.held(), c.held_after);
  }
}

// The flash read control and the system control registers keep what is stored; a load of part of
// a register reads its bytes; the rest of each page reads 0 and refuses stores.
TEST(PlainRegisters, KeepStoresAndRefuseTheRestOfThePage) {
  sim::AccessLog log;
  sim::FlashReadControl flash(log, chip::memory_map::kFlashControlPage);
  sim::SystemControlBlock scb(log, chip::memory_map::kScbPage);
  sim::SystemControl sysctl(log, chip::memory_map::kSysctlPage);
  struct Case {
    const char* name;
    sim::Peripheral& page;
    std::uint32_t address;
    std::uint32_t reset;
    std::function<std::uint32_t()> held;
  };
  const Case cases[] = {
      {"flash bank 0", flash, a::kFlashBank0ReadCtl, 0x30, [&] { return flash.read_ctl(0); }},
      {"flash bank 1", flash, a::kFlashBank1ReadCtl, 0x30, [&] { return flash.read_ctl(1); }},
      {"CPACR", scb, a::kCpacr, 0, [&] { return scb.cpacr(); }},
      {"SRAM_BANKEN", sysctl, a::kSramBanken, 0xFF, [&] { return sysctl.sram_banken(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_at(c.page, c.address, 4), c.reset);
    EXPECT_TRUE(write_at(c.page, c.address, 4, 0x12F0'5634).fault == std::nullopt);
    EXPECT_EQ(c.held(), 0x12F0'5634u);
    EXPECT_EQ(read_at(c.page, c.address + 2, 1), 0xF0u);
    EXPECT_EQ(read_at(c.page, c.address + 2, 2), 0x12F0u);
    EXPECT_EQ(log.events().back().address, c.address + 2);

    const std::uint32_t elsewhere = c.page.base() + 0x3F0;
    write_at(c.page, elsewhere, 4, 0xFFFF'FFFF);
    EXPECT_TRUE(log.events().back().ignored);
    EXPECT_EQ(read_at(c.page, elsewhere, 4), 0u);
    EXPECT_EQ(c.held(), 0x12F0'5634u);
  }
  EXPECT_TRUE(scb.fpu_enabled());  // CP10 and CP11 full access
  write_at(scb, a::kCpacr, 4, 0x0050'0000);
  EXPECT_FALSE(scb.fpu_enabled());
}

// A page list places each model at its entry's base: the registers answer at the offsets the model
// knows from there, the log records the addresses so placed, and the bus gets the pages in the
// list's order.
TEST(PageList, PlacesEachPageAtItsBase) {
  constexpr std::uint32_t kElsewhere = 0x4002'0000;
  sim::PeripheralPages<sim::PageAt<sim::SystemControl, chip::memory_map::kSysctlPage>,
                       sim::PageAt<sim::FlashReadControl, kElsewhere>>
      pages;
  auto& flash = pages.page<sim::FlashReadControl>();
  auto& sysctl = pages.page<sim::SystemControl>();
  EXPECT_EQ(flash.base(), kElsewhere);
  EXPECT_EQ(sysctl.base(), chip::memory_map::kSysctlPage);
  EXPECT_EQ(pages.pages()[0], &sysctl);
  EXPECT_EQ(pages.pages()[1], &flash);

  const std::uint32_t bank1 = kElsewhere + (a::kFlashBank1ReadCtl - chip::memory_map::kFlashControlPage);
  write_at(flash, bank1, 4, 0x11);
  EXPECT_EQ(flash.read_ctl(1), 0x11u);
  EXPECT_EQ(read_at(flash, bank1, 4), 0x11u);
  ASSERT_FALSE(pages.log.events().empty());
  EXPECT_EQ(pages.log.events().back().address, bank1);
  write_at(sysctl, a::kSramBanken, 4, 0x3);  // the other page, on the same log
  EXPECT_EQ(sysctl.sram_banken(), 0x3u);
  EXPECT_EQ(pages.log.events().back().address, a::kSramBanken);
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
