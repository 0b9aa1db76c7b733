// SRAM's stores are trapped and written by the core's own hook: each size lands where loads, the
// debugger and a saved state find it, and code run from SRAM runs as last written.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;

constexpr std::uint32_t kSram = 0x2000'0000;

// r1 = SRAM's base.
Code sram_in_r1() { return Code().movw(1, 0).movt(1, 0x2000); }

std::uint32_t word_at(sim::Simulator& s, std::uint32_t address) {
  std::array<std::uint8_t, 4> b{};
  EXPECT_TRUE(s.read_memory(address, b));
  std::uint32_t w;
  std::memcpy(&w, b.data(), 4);
  return w;
}

TEST(Sram, StoresOfEachSizeLandForLoadsAndTheDebugger) {
  const auto image = sim_test::image(sram_in_r1()
                                         .movw(2, 0x5678)
                                         .movt(2, 0x1234)
                                         .movw(6, 0xBEEF)
                                         .movt(6, 0xDEAD)
                                         .h(0x600A)             // str  r2, [r1]
                                         .h(0x808A)             // strh r2, [r1, #4]
                                         .h(0x718A)             // strb r2, [r1, #6]
                                         .hs({0xE9C1, 0x2602})  // strd r2, r6, [r1, #8]
                                         .h(0x688B)             // ldr  r3, [r1, #8]
                                         .h(0x68CC)             // ldr  r4, [r1, #12]
                                         .h(0x684D)             // ldr  r5, [r1, #4]
                                         .branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_EQ(word_at(s, kSram), 0x1234'5678u);
  EXPECT_EQ(word_at(s, kSram + 4) & 0x00FF'FFFFu, 0x0078'5678u);  // byte 7: the stack paint
  EXPECT_EQ(word_at(s, kSram + 8), 0x1234'5678u);
  EXPECT_EQ(word_at(s, kSram + 12), 0xDEAD'BEEFu);
  EXPECT_EQ(s.read_register(3), 0x1234'5678u);
  EXPECT_EQ(s.read_register(4), 0xDEAD'BEEFu);
  EXPECT_EQ(s.read_register(5) & 0x00FF'FFFFu, 0x0078'5678u);
}

// A function written into SRAM, called, rewritten by one store and called again: the second call
// runs the new instruction, not the translation of the old one.
TEST(Sram, CodeRunFromSramRunsAsLastWritten) {
  const auto image = sim_test::image(sram_in_r1()
                                         .movw(2, 0x2001)  // movs r0, #1
                                         .movt(2, 0x4770)  // bx lr
                                         .h(0x600A)        // str  r2, [r1]
                                         .h(0x1C4B)        // adds r3, r1, #1
                                         .h(0x4798)        // blx  r3
                                         .h(0x4604)        // mov  r4, r0
                                         .movw(2, 0x2002)  // movs r0, #2
                                         .h(0x800A)        // strh r2, [r1]
                                         .h(0x4798)        // blx  r3
                                         .h(0x4605)        // mov  r5, r0
                                         .branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_EQ(s.read_register(4), 1u);
  EXPECT_EQ(s.read_register(5), 2u);
}

// A debugger's write and a restored state reach what the core loads next.
TEST(Sram, DebuggerWritesAndRestoredStatesReachTheCore) {
  const auto image = sim_test::image(sram_in_r1().h(0x680C).branch_to_self());  // ldr r4, [r1]
  sim::Simulator s(image, sim::BoardKind::kTrio);
  const sim::Snapshot start = s.save();
  const std::uint32_t before = word_at(s, kSram);
  const std::array<std::uint8_t, 4> planted{0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(s.write_memory(kSram, planted));
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  EXPECT_EQ(s.read_register(4), 0x4433'2211u);
  s.restore(start);
  EXPECT_EQ(word_at(s, kSram), before);
  EXPECT_NE(before, 0x4433'2211u);
}

}  // namespace
