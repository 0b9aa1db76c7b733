// The engine runs as a Cortex-M4: an Armv8-M-only instruction is undefined, an Armv7-M one runs;
// faults are reported with the access and the instruction that made it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <optional>
#include <span>

#include "chip/reset_values.h"
#include "sim/machine/system_peripherals.h"
#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;

struct Case {
  const char* name;
  Code code;
  sim::Stop expected;
};

Code with_ram_pointer_in_r1() { return Code().movw(1, 0).movt(1, 0x2000); }

TEST(Engine, IsACortexM4) {
  const Case cases[] = {
      {"LDA (Armv8-M only) is undefined", with_ram_pointer_in_r1().hs({0xE8D1, 0x0FAF}).branch_to_self(),
       sim::Stop::kFault},
      {"LDREX (Armv7-M) runs", with_ram_pointer_in_r1().hs({0xE851, 0x0F00}).branch_to_self(), sim::Stop::kIdle},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = sim_test::image(c.code);
    sim::Simulator s(image, sim::BoardKind::kTrio);
    EXPECT_EQ(s.run({}), c.expected);
    if (c.expected == sim::Stop::kFault) {
      ASSERT_TRUE(s.fault());
      EXPECT_EQ(s.fault()->cause, "undefined instruction");
      EXPECT_EQ(s.fault()->pc, sim_test::kCodeBase + 8);
    }
  }
}

TEST(Engine, ReportsUnmappedAccessWithItsPc) {
  // movw r1, #0; movt r1, #0x3000; ldr r0, [r1]
  const auto image = sim_test::image(Code().movw(1, 0).movt(1, 0x3000).h(0x6808).branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kFault);
  EXPECT_NE(s.fault()->cause.find("read from unmapped memory at 0x30000000"), std::string::npos) << s.fault()->cause;
  EXPECT_EQ(s.fault()->pc, sim_test::kCodeBase + 8);
}

// The engine's pages can be wider than the board's peripheral pages: what lies beside a modelled
// page in the same engine page still faults as unmapped memory, at the access's own instruction,
// while the modelled registers there answer as before.
TEST(Engine, StrayAccessesBesidePeripheralPagesFault) {
  // ldr r0, [r1] / str r0, [r1] / blx r1, with r1 = address (blx: the Thumb bit added).
  enum class Access { kLoad, kStore, kFetch };
  struct StrayCase {
    std::uint32_t address;
    Access access;
    const char* cause;
  };
  const StrayCase cases[] = {
      {0x4001'0000, Access::kLoad, "read from unmapped memory at 0x40010000 (4 bytes)"},
      {0x4001'03FC, Access::kStore, "write to unmapped memory at 0x400103fc (4 bytes)"},
      {0x4001'1400, Access::kLoad, "read from unmapped memory at 0x40011400 (4 bytes)"},
      {0x4001'17FC, Access::kStore, "write to unmapped memory at 0x400117fc (4 bytes)"},
      {0xE000'E800, Access::kLoad, "read from unmapped memory at 0xe000e800 (4 bytes)"},
      {0xE004'3400, Access::kStore, "write to unmapped memory at 0xe0043400 (4 bytes)"},
      {0x4001'0000, Access::kFetch,
       "processor exception (exception 3)"},  // the engine's prefetch abort
      {0x4000'4800, Access::kFetch, "processor exception (exception 3)"},
      {0x4000'4C00, Access::kFetch, "processor exception (exception 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    const std::uint16_t op = c.access == Access::kLoad    ? 0x6808
                             : c.access == Access::kStore ? 0x6008
                                                          : 0x4788;
    const std::uint32_t target = c.access == Access::kFetch ? c.address | 1 : c.address;
    Code code = Code()
                    .movw(1, static_cast<std::uint16_t>(target))
                    .movt(1, static_cast<std::uint16_t>(target >> 16));
    const std::uint32_t at = code.here();
    const auto image = sim_test::image(code.h(op).branch_to_self());
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_EQ(s.run({}), sim::Stop::kFault);
    EXPECT_NE(s.fault()->cause.find(c.cause), std::string::npos) << s.fault()->cause;
    EXPECT_EQ(s.fault()->pc, c.access == Access::kFetch ? c.address : at);
  }
}

// The bus maps every page of the list at the base its entry gives: a core load of the page's first
// word that holds a value at reset, and of its last word, reads what the model holds.
TEST(Engine, EveryListedPageAnswersTheCoreAtItsBase) {
  sim::SystemPeripherals listed;
  for (const sim::Peripheral* page : listed.pages()) {
    SCOPED_TRACE(page->name());
    std::uint32_t offset = 0;
    while (offset + 4 < page->size() && page->peek_word(offset) == 0) offset += 4;
    const std::uint32_t first = page->base() + offset;
    const std::uint32_t last = page->base() + page->size() - 4;
    // r1 = first; ldr r2, [r1]; r1 = last; ldr r3, [r1]
    const Code code = Code()
                          .movw(1, static_cast<std::uint16_t>(first))
                          .movt(1, static_cast<std::uint16_t>(first >> 16))
                          .h(0x680A)
                          .movw(1, static_cast<std::uint16_t>(last))
                          .movt(1, static_cast<std::uint16_t>(last >> 16))
                          .h(0x680B)
                          .branch_to_self();
    const auto image = sim_test::image(code);
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_EQ(s.run({}), sim::Stop::kIdle) << (s.fault() ? s.fault()->cause : "");
    EXPECT_EQ(s.read_register(2), page->peek_word(offset));
    EXPECT_EQ(s.read_register(3), page->peek_word(page->size() - 4));
  }
}

TEST(Engine, PeripheralPagesSharingAnEnginePageKeepTheirModels) {
  // r1 = the watchdog's control register: a store with the password holds it, a load reads it back.
  const Code held =
      Code().movw(1, 0x480C).movt(1, 0x4000).movw(0, 0x5A80).h(0x8008).h(0x880A).branch_to_self();
  const auto held_image = sim_test::image(held);
  sim::Simulator s(held_image, sim::BoardKind::kTrio);
  const sim::Snapshot at_reset = s.save();
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_TRUE(s.registers().page<sim::Watchdog>().held());
  EXPECT_EQ(s.read_register(2), 0x0080u);
  // Restored, loads read the watchdog as it was.
  s.restore(at_reset);
  std::uint8_t ctl[2] = {};
  ASSERT_TRUE(s.read_memory(0x4000'480C, ctl));
  EXPECT_EQ(ctl[0] | ctl[1] << 8, chip::reset::kWatchdogCtl);

  // A byte store carries no password: the watchdog would reset the device.
  const Code violation =
      Code().movw(1, 0x480C).movt(1, 0x4000).movw(0, 0x80).h(0x7008).branch_to_self();
  const auto violation_image = sim_test::image(violation);
  sim::Simulator v(violation_image, sim::BoardKind::kTrio);
  ASSERT_EQ(v.run({}), sim::Stop::kFault);
  EXPECT_NE(v.fault()->cause.find("watchdog written without its password"), std::string::npos)
      << v.fault()->cause;

  // The clock system's CTL1 beside the unmapped part of its engine page reads its reset value.
  const Code ctl1 = Code().movw(1, 0x0408).movt(1, 0x4001).h(0x680A).branch_to_self();
  const auto ctl1_image = sim_test::image(ctl1);
  sim::Simulator c(ctl1_image, sim::BoardKind::kTrio);
  ASSERT_EQ(c.run({}), sim::Stop::kIdle);
  EXPECT_EQ(c.read_register(2), 0x0000'0033u);
}

// The debugger reads a peripheral register as a load sees it, without the load's effects: nothing
// is logged and nothing faults; a byte that no page models is refused.
TEST(Engine, DebuggerReadsHaveNoEffects) {
  const auto image = sim_test::image(Code().branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  struct ReadCase {
    std::uint32_t address;
    std::size_t length;
    std::optional<std::uint32_t> value;  // none: refused
  };
  const ReadCase cases[] = {
      {0x4001'0408, 4, 0x0000'0033u},                 // clock system CTL1 (MMIO page)
      {0x4001'0409, 1, 0x00u},                        // a byte inside it
      {0x4000'480C, 2, chip::reset::kWatchdogCtl},    // watchdog, beside the port page
      {0x4001'0000, 4, std::nullopt},                 // beside the clock system's page
      {0x4001'03FE, 4, std::nullopt},                 // running into the clock system's page
      {0x3000'0000, 4, std::nullopt},                 // nothing mapped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    std::uint8_t bytes[4] = {};
    const bool read = s.read_memory(c.address, std::span(bytes, c.length));
    ASSERT_EQ(read, c.value.has_value());
    if (c.value) {
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < c.length; ++i) v |= std::uint32_t{bytes[i]} << (8 * i);
      EXPECT_EQ(v, *c.value);
    }
  }
  EXPECT_TRUE(s.registers().log.events().empty());
  EXPECT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_FALSE(s.fault());
}

TEST(Engine, ReportsAnUnknownRomEntry) {
  // r0 = pointer word of table 5; r0 = table; r0 = entry 3; blx r0
  const auto image = sim_test::image(
      Code().movw(0, 0x0814).movt(0, 0x0200).h(0x6800).h(0x68C0).h(0x4780).branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kFault);
  EXPECT_NE(s.fault()->cause.find("unknown ROM entry: table 5 (pointer word 0x02000814), entry 3"), std::string::npos)
      << s.fault()->cause;
}

// Under an address-space limit (ulimit -v) that leaves less than the engine's translator buffer, the
// engine is an error to tell, not a process ended by the engine itself. Tried in a child process
// whose limit is what it already uses and 256 MiB more.
TEST(Engine, AnAddressSpaceLimitBelowItsNeedIsAnError) {
  const auto image = sim_test::image(Code().branch_to_self());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
    const struct rlimit limit = {used + (rlim_t{256} << 20), used + (rlim_t{256} << 20)};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(10);
    try {
      sim::Simulator s(image, sim::BoardKind::kTrio);
      ::_exit(11);  // the limit left room after all: nothing tried
    } catch (const std::runtime_error& e) {
      ::_exit(std::strstr(e.what(), "(ulimit -v)") ? 0 : 12);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no limit set, 11: the engine fitted, 12: another "
                                       "error, else the engine ended the process";
}

}  // namespace
