// The port page as the core's loads see it: after every kind of store (byte, 16-bit, a toggle of
// the function select, a store to the read-only input register) to every port pair, each register
// a load reads equals the port model's value, and the input register reads the driven levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;

constexpr std::uint32_t kPairC = 0x40;  // P5 (low byte) and P6 (high byte), from the port page

struct Store {
  bool halfword;
  std::uint32_t offset;  // within the pair
  std::uint16_t value;
};

// r0 = the registers of the pair at `pair` in the port page; each store through r1; then ldrh of
// IN, OUT, DIR, SEL0, SEL1, SELC into r2 to r7.
Code program(std::uint32_t pair, const std::vector<Store>& stores) {
  Code c = Code().movw(0, static_cast<std::uint16_t>(0x4C00 + pair)).movt(0, 0x4000);
  for (const Store& s : stores) {
    c.movw(1, s.value);
    if (s.halfword) c.h(static_cast<std::uint16_t>(0x8001 | (s.offset / 2) << 6));  // strh r1, [r0, #offset]
    else c.h(static_cast<std::uint16_t>(0x7001 | s.offset << 6));                   // strb r1, [r0, #offset]
  }
  return c.hs({0x8802, 0x8843, 0x8884, 0x8945, 0x8986, 0x8AC7}).branch_to_self();
}

constexpr std::uint32_t kLoaded[] = {sim::Ports::kIn, sim::Ports::kOut, sim::Ports::kDir,
                                     sim::Ports::kSel0, sim::Ports::kSel1, sim::Ports::kSelc};

TEST(PortPage, LoadsSeeTheModel) {
  using P = sim::Ports;
  struct Case {
    const char* name;
    std::vector<Store> stores;
    std::uint16_t in;  // what IN must read
  };
  const Case cases[] = {
      {"bytes", {{false, P::kDir, 0x0F}, {false, P::kOut, 0x05}}, 0x0005},
      {"high byte only", {{false, P::kDir + 1, 0x30}, {false, P::kOut + 1, 0xF0}}, 0x3000},
      {"16-bit", {{true, P::kDir, 0xF00F}, {true, P::kOut, 0x3055}}, 0x3005},
      {"function select toggled",
       {{true, P::kDir, 0x00FF}, {true, P::kOut, 0x00FF}, {false, P::kSelc, 0x03}}, 0x00FC},
      {"function select toggled twice",
       {{true, P::kDir, 0x00FF}, {true, P::kOut, 0x00FF}, {false, P::kSelc, 0x03}, {true, P::kSelc, 0x0001}},
       0x00FD},
      {"16-bit function select",
       {{true, P::kDir, 0xFFFF}, {true, P::kOut, 0xFFFF}, {true, P::kSel0, 0x0100}}, 0xFEFF},
      {"input register is read only", {{true, P::kDir, 0x0003}, {true, P::kOut, 0x0001}, {true, P::kIn, 0xFFFF}},
       0x0001},
  };
  // Every pair: the odd port is the low byte, the even port the high byte, in loads and in the
  // levels the pins drive.
  for (int index = 0; index < P::kPairs; ++index) {
    const std::uint32_t pair = static_cast<std::uint32_t>(index) * P::kPairStride;
    const int odd = 2 * index + 1;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", P" + std::to_string(odd) + "/P" + std::to_string(odd + 1));
      const auto image = sim_test::image(program(pair, c.stores));
      sim::Simulator s(image, sim::BoardKind::kTrio);
      ASSERT_EQ(s.run({}), sim::Stop::kIdle);
      EXPECT_EQ(s.read_register(2), c.in);
      EXPECT_EQ(s.pins().ports().driven_levels(odd), c.in & 0xFF);
      EXPECT_EQ(s.pins().ports().driven_levels(odd + 1), c.in >> 8);
      for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(kLoaded[i]);
        EXPECT_EQ(s.read_register(2 + i), s.pins().ports().read(pair + kLoaded[i], 2));
      }
      EXPECT_EQ(s.read_register(7), 0u) << "SELC reads 0";
    }
  }
}

}  // namespace

namespace {

// A debugger's writes into the port page reach the port model as stores do: the pins follow and
// its reads see the model's registers.
TEST(PortPage, DebuggerWritesGoThroughTheModel) {
  const auto image = sim_test::image(Code().branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  std::vector<sim::PinChange> seen;
  s.add_pin_listener([&](const sim::PinChange& p) { seen.push_back(p); });
  const std::uint32_t pair = 0x4000'4C00 + kPairC;
  const std::uint8_t pin0[] = {0x01};  // P5.0, the latch line: an output, then high
  ASSERT_TRUE(s.write_memory(pair + sim::Ports::kDir, pin0));
  ASSERT_TRUE(s.write_memory(pair + sim::Ports::kOut, pin0));
  EXPECT_TRUE(s.pins().level(chain::Line::kLatch));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].line, chain::Line::kLatch);
  std::uint8_t in[2] = {};
  ASSERT_TRUE(s.read_memory(pair + sim::Ports::kIn, in));
  EXPECT_EQ(in[0], 0x01);
  EXPECT_EQ(in[1], 0x00);
}

}  // namespace
