// A pin change carries the cycle, instruction count and address of the store that made it, and only a
// plain output drives a pin.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/simulator.h"
#include "synthetic_image.h"

namespace {

using sim_test::Code;

// r0 = port pair C (P5 low byte, P6 high byte); r1 = value.
Code pair_c(std::uint16_t value) { return Code().movw(0, 0x4C40).movt(0, 0x4000).movw(1, value); }
constexpr std::uint16_t kStrbDir = 0x7101;   // strb r1, [r0, #4]
constexpr std::uint16_t kStrbSel0 = 0x7281;  // strb r1, [r0, #10]
constexpr std::uint16_t kStrbOut = 0x7081;   // strb r1, [r0, #2]
constexpr std::uint16_t kStrhDir = 0x8081;   // strh r1, [r0, #4]
constexpr std::uint16_t kStrhOut = 0x8041;   // strh r1, [r0, #2]

struct Case {
  const char* name;
  sim::BoardKind board;
  Code code;
  std::vector<sim::PinChange> expected;
};

TEST(PinTiming, ChangesCarryTheirStoreCycle) {
  using chain::Line;
  const Case cases[] = {
      // movw, movt, movw: 3 cycles; strb DIR 1; 5 nops; the OUT store starts at cycle 9 and is the
      // 10th instruction, at 0x100 + 12 + 2 + 10.
      {"plain output, byte access", sim::BoardKind::kTrio, pair_c(1).h(kStrbDir).nops(5).h(kStrbOut),
       {{9, Line::kLatch, true, 10, 0x118}}},
      {"peripheral function does not drive", sim::BoardKind::kTrio,
       pair_c(1).h(kStrbDir).h(kStrbSel0).nops(5).h(kStrbOut), {}},
      {"output level set before the direction", sim::BoardKind::kTrio, pair_c(1).h(kStrbOut).nops(2).h(kStrbDir),
       {{6, Line::kLatch, true, 7, 0x112}}},
      // P6.4 (data line of the 24-channel boards) is bit 12 of the pair's 16-bit register.
      {"16-bit access reaches the high byte's port", sim::BoardKind::kDuo,
       pair_c(0x1000).h(kStrhDir).nops(1).h(kStrhOut), {{5, Line::kData, true, 6, 0x110}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = sim_test::image(Code(c.code).branch_to_self());
    sim::Simulator s(image, c.board);
    std::vector<sim::PinChange> seen;
    s.add_pin_listener([&](const sim::PinChange& p) { seen.push_back(p); });
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    ASSERT_EQ(seen.size(), c.expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].cycle, c.expected[i].cycle);
      EXPECT_EQ(seen[i].line, c.expected[i].line);
      EXPECT_EQ(seen[i].level, c.expected[i].level);
      EXPECT_EQ(seen[i].instructions, c.expected[i].instructions);
      EXPECT_EQ(seen[i].pc, c.expected[i].pc);
    }
  }
}

// Every driven pin that changed is noted, on the board's link lines or not, until cleared.
TEST(PinTiming, ToggledPinsNoteEveryDrivenChangeUntilCleared) {
  const struct {
    const char* name;
    Code code;
    int port;
    std::uint8_t pins;
  } cases[] = {
      {"a pin off the link lines", pair_c(0x04).h(kStrbDir).h(kStrbOut), 5, 0x04},
      {"high and low again", pair_c(0x03).h(kStrbDir).h(kStrbOut).movw(1, 0x01).h(kStrbOut), 5, 0x03},
      {"peripheral function does not drive", pair_c(1).h(kStrbDir).h(kStrbSel0).h(kStrbOut), 5, 0x00},
      {"the high byte's port", pair_c(0x1000).h(kStrhDir).h(kStrhOut), 6, 0x10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = sim_test::image(Code(c.code).branch_to_self());
    sim::Simulator s(image, sim::BoardKind::kTrio);
    ASSERT_EQ(s.run({}), sim::Stop::kIdle);
    std::array<std::uint8_t, 11> expected{};
    expected[static_cast<std::size_t>(c.port)] = c.pins;
    EXPECT_EQ(s.pins().ports().toggled(), expected);
    s.clear_toggled_pins();
    EXPECT_EQ(s.pins().ports().toggled(), (std::array<std::uint8_t, 11>{}));
  }
}

}  // namespace
