// The engine runs as a Cortex-M4: an Armv8-M-only instruction is undefined, an Armv7-M one runs.
#include <gtest/gtest.h>

#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;

// `expected` also picks the checks: a `kFault` row goes on to examine the fault's cause and PC,
// and a `kIdle` row ends with the stop reason.
struct Case {
  const char* name;
  Code code;
  sim::Stop expected;
};

// Leaves 0x20000000 in r1, so both rows load from the same RAM address and differ only in the load
// instruction.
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
      // The movw and the movt take 4 bytes each, so the load, the third instruction, lies at
      // offset 8.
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

// The pointer word for table 5 is at 0x02000800 + 5 * 4 = 0x02000814, and 0x68C0 loads from offset
// 12, which is entry 3 of 4-byte entries.
TEST(Engine, ReportsAnUnknownRomEntry) {
  // r0 = pointer word of table 5; r0 = table; r0 = entry 3; blx r0
  const auto image = sim_test::image(
      Code().movw(0, 0x0814).movt(0, 0x0200).h(0x6800).h(0x68C0).h(0x4780).branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kFault);
  EXPECT_NE(s.fault()->cause.find("unknown ROM entry: table 5 (pointer word 0x02000814), entry 3"), std::string::npos)
      << s.fault()->cause;
}

}  // namespace
