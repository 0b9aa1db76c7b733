// What a bit of each link costs in the built images: 62 instructions from one rising edge of the
// shift clock to the next when the bit is 1, 63 when it is 0, on every bit of every link, the
// cycles that the board's model gives for that work, and every pin level change made inside one of
// the two pin-level operations. Also the link cost's own rules on a hand-made sequence of pin
// changes.
#include "sim/run/link_cost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "images.h"
#include "sim/simulator.h"

namespace {

using chain::Line;
using sim::LinkCost;

// Cycles under the board's model (sim/core/cycle_model.h), edge to edge:
//   a pin operation: MOVW, MOVT 2; LDR 3 (its base register from the MOVT just before); AND, EOR,
//     LSLS, LSLS 4; LDRH 2; ORRS or BICS 1; STRH 1; BX 2
//   a call: two MOVS and BL
//   the loop's own work for a 1-bit: SUBS 1, B 2, CMP 1, BLT not taken 1, SDIV 7, MUL 1, SUB 1,
//     MOVS 1, LSLS 1, SDIV 7, LDR 3 (its index from the SDIV just before), ANDS 1, CMP 1, BEQ taken
//     2; for a 0-bit BEQ is not taken (1) and a B (2) follows the data call
//   the wait: 6 NOPs
constexpr std::uint64_t kPinOperation = 2 + 3 + 4 + 2 + 1 + 1 + 2;
constexpr std::uint64_t kCall = 2 + 2;
constexpr std::uint64_t kOneBitLoop = 1 + 2 + 1 + 1 + 7 + 1 + 1 + 1 + 1 + 7 + 3 + 1 + 1 + 2;
constexpr std::uint64_t kZeroBitLoop = kOneBitLoop - 2 + 1 + 2;
constexpr std::uint64_t kWait = 6;
constexpr std::uint64_t kOneBitCycles = kOneBitLoop + 3 * (kCall + kPinOperation) + kWait;
constexpr std::uint64_t kZeroBitCycles = kZeroBitLoop + 3 * (kCall + kPinOperation) + kWait;

struct LinkCase {
  const char* link;
  const char* image;
  sim::BoardKind board;
  std::uint64_t first_frame, end_frame;  // the frames of this link in the run, [first, end)
  std::uint64_t bits_per_frame;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.link; }

class LinkBitCost : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkBitCost, EveryBitTakesTheLinksFixedWork) {
  const LinkCase& c = GetParam();
  const std::string path = test_support::image_path(c.image);
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not built";
  const auto image = sim::ElfImage::load(path);
  sim::Simulator s(image, c.board);
  LinkCost cost;
  std::uint64_t latched = 0;
  std::set<std::string> storing_functions;
  s.add_pin_listener([&](const sim::PinChange& p) {
    if (latched >= c.first_frame && latched < c.end_frame) cost.on_pin_change(p);
    const sim::Symbol* f = image.function_at(p.pc);
    storing_functions.insert(f ? f->plain : "?");
  });
  s.add_frame_listener([&](const sim::FrameRecord&) { ++latched; });
  sim::Limits limits;
  limits.frames = c.end_frame;
  ASSERT_EQ(s.run(limits), sim::Stop::kBound) << (s.fault() ? s.fault()->cause : "");

  // Every bit period of the frames, the first bit of each (no edge before it) apart.
  const auto& one = cost.cost(true);
  const auto& zero = cost.cost(false);
  ASSERT_GT(one.bits(), 0u);
  ASSERT_GT(zero.bits(), 0u);
  EXPECT_EQ(one.bits() + zero.bits(), (c.end_frame - c.first_frame) * (c.bits_per_frame - 1));
  auto only = [](const std::vector<LinkCost::Tally>& t) {
    return t.size() == 1 ? t.front().value : 0;  // 0: some bit cost something else
  };
  EXPECT_EQ(only(one.instructions), 62u);
  EXPECT_EQ(only(zero.instructions), 63u);
  EXPECT_EQ(only(one.cycles), kOneBitCycles);
  EXPECT_EQ(only(zero.cycles), kZeroBitCycles);

  EXPECT_EQ(storing_functions,
            (std::set<std::string>{"GPIO_setOutputHighOnPin", "GPIO_setOutputLowOnPin"}));
}

// trio-white: its dot-correction frame (60 = 111100) and its grayscale frame (4000 = 111110100000);
// duo-effects: the blanking frame, then breaths from level 0 up; single-breath: the first ramp
// steps.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkBitCost,
    testing::Values(LinkCase{"trio_dot_correction", "trio-white", sim::BoardKind::kTrio, 0, 1, 288},
                    LinkCase{"trio_grayscale", "trio-white", sim::BoardKind::kTrio, 1, 2, 576},
                    LinkCase{"duo", "duo-effects", sim::BoardKind::kDuo, 0, 4, 576},
                    LinkCase{"single", "single-breath", sim::BoardKind::kSingle, 0, 3, 288}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.link); });

sim::PinChange change(Line line, bool level, std::uint64_t cycle, std::uint64_t instructions) {
  return {cycle, line, level, instructions, 0};
}

// Bits are filed by the data level at their second edge; no period spans a latch, blank or mode
// change; a lone edge after a latch is no frame; a frame with the mode line high is no grayscale
// one.
TEST(LinkCost, FilesEachBitPeriodByTheBitTakenAtItsEnd) {
  LinkCost cost;
  const sim::PinChange run[] = {
      change(Line::kShiftClock, true, 100, 50),  // first edge of a frame
      change(Line::kData, true, 110, 55),
      change(Line::kShiftClock, false, 120, 60),
      change(Line::kShiftClock, true, 190, 112),  // a 1-bit: 62 instructions, 90 cycles
      change(Line::kShiftClock, false, 200, 120),
      change(Line::kShiftClock, true, 290, 174),  // again a 1-bit (data still high)
      change(Line::kData, false, 300, 180),
      change(Line::kShiftClock, false, 310, 190),
      change(Line::kShiftClock, true, 400, 237),  // a 0-bit: 63 instructions, 110 cycles
      change(Line::kShiftClock, false, 410, 240),
      change(Line::kLatch, true, 420, 250),  // the frame: 4 edges, 320 cycles to the latch
      change(Line::kLatch, false, 430, 255),
      change(Line::kShiftClock, true, 500, 300),  // a lone extra pulse
      change(Line::kShiftClock, false, 510, 305),
      change(Line::kBlank, true, 520, 310),
      change(Line::kShiftClock, true, 600, 400),  // no period from the extra pulse to here
      change(Line::kMode, true, 700, 500),
      change(Line::kShiftClock, true, 800, 600),
      change(Line::kShiftClock, true, 900, 700),  // a 0-bit of a dot-correction frame
      change(Line::kLatch, true, 950, 750),
  };
  for (const auto& p : run) cost.on_pin_change(p);

  EXPECT_EQ(cost.bits_shifted(), 8u);
  const auto& one = cost.cost(true);
  const auto& zero = cost.cost(false);
  ASSERT_EQ(one.instructions.size(), 1u);
  EXPECT_EQ(one.instructions[0].value, 62u);
  EXPECT_EQ(one.instructions[0].bits, 2u);
  ASSERT_EQ(one.cycles.size(), 2u);    // 90 and 100
  EXPECT_EQ(one.usual_cycles(), 90u);  // a tie goes to the smaller
  ASSERT_EQ(zero.bits(), 2u);
  EXPECT_EQ(zero.usual_instructions(), 63u);  // and 100 once
  ASSERT_TRUE(cost.grayscale_frame().has_value());
  EXPECT_EQ(cost.grayscale_frame()->bits, 4u);
  EXPECT_EQ(cost.grayscale_frame()->cycles, 320u);
}

// A filter that keeps the wire still: the drivers see no edge.
struct StillWire : sim::PinFilter {
  void on_change(const sim::PinChange&, sim::PinSink&) override {}
};

bool same_tallies(const std::vector<LinkCost::Tally>& a, const std::vector<LinkCost::Tally>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.value == y.value && x.bits == y.bits;
  });
}

testing::AssertionResult same_cost(const LinkCost& a, const LinkCost& b) {
  if (a.bits_shifted() != b.bits_shifted())
    return testing::AssertionFailure()
           << a.bits_shifted() << " rising edges against " << b.bits_shifted();
  for (const bool bit : {false, true})
    if (!same_tallies(a.cost(bit).instructions, b.cost(bit).instructions) ||
        !same_tallies(a.cost(bit).cycles, b.cost(bit).cycles))
      return testing::AssertionFailure() << "the " << bit << "-bit periods cost otherwise";
  return testing::AssertionSuccess();
}

// The simulator's link cost is attached to the lines as the firmware drives them. A run without a
// listener (whose changes reach the link cost and the chain with no record made), a run with one
// and a run whose filter passes nothing on to the wire all count the same bits at the same cost;
// the filtered run's listener and chain see nothing.
TEST(LinkCost, CountsTheFirmwaresSideOfAPinFilter) {
  const std::string path = test_support::image_path("trio-white");
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not built";
  const auto image = sim::ElfImage::load(path);
  sim::Limits limits;
  limits.cycles = 400'000;

  sim::Simulator plain(image, sim::BoardKind::kTrio);
  plain.run(limits);
  ASSERT_GT(plain.link_cost().bits_shifted(), 0u);
  ASSERT_GT(plain.frames().total(), 0u);

  sim::Simulator listened(image, sim::BoardKind::kTrio);
  LinkCost heard;
  listened.add_pin_listener([&](const sim::PinChange& p) { heard.on_pin_change(p); });
  listened.run(limits);
  EXPECT_TRUE(same_cost(heard, plain.link_cost()));
  EXPECT_TRUE(same_cost(listened.link_cost(), plain.link_cost()));
  EXPECT_EQ(listened.frames().total(), plain.frames().total());

  sim::Simulator filtered(image, sim::BoardKind::kTrio);
  StillWire still;
  filtered.set_pin_filter(&still);
  std::uint64_t on_the_wire = 0;
  filtered.add_pin_listener([&](const sim::PinChange&) { ++on_the_wire; });
  filtered.run(limits);
  EXPECT_TRUE(same_cost(filtered.link_cost(), plain.link_cost()));
  EXPECT_EQ(on_the_wire, 0u);
  EXPECT_EQ(filtered.frames().total(), 0u);
}

}  // namespace
