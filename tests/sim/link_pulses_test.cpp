// Every pulse of every link in the built images, in cycles, against that link's own clock-low
// phase: one pin operation plus the 6-cycle wait. From it a pin operation's length P follows, and
// each step after a frame's last bit is P plus its wait after the step before: the latch pulse and
// the extra shift-clock pulse P + 6, the trio blank pulse P + 3, the duo blank release P + 3 after
// the latch falls, consecutive writes P. An instruction that a compiler or a change moves between
// two of these writes (a register restore, a spill) lengthens one of them and fails here.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "images.h"
#include "sim/simulator.h"

namespace {

using chain::Line;

constexpr std::uint64_t kClockLowWait = 6;

// One pin change after a frame's last bit; `wait` is its distance from the change before, beyond
// one pin operation, or none where no distance is fixed (the loop's exit).
struct Step {
  Line line;
  bool level;
  std::optional<std::uint64_t> wait;
};

struct LinkCase {
  const char* link;
  const char* image;
  sim::BoardKind board;
  std::size_t first_frame, end_frame;  // the frames of this link in the run, [first, end)
  std::uint64_t bits_per_frame;
  std::vector<Step> tail;  // from the step that follows the last rising edge
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.link; }

const char* name(Line line) {
  switch (line) {
    case Line::kData: return "data";
    case Line::kShiftClock: return "shift clock";
    case Line::kLatch: return "latch";
    case Line::kBlank: return "blank";
    case Line::kMode: return "mode";
  }
  return "?";
}

bool is(const sim::PinChange& p, Line line, bool level) { return p.line == line && p.level == level; }

class LinkPulses : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkPulses, EveryPulseIsItsWaitPlusOnePinOperation) {
  const LinkCase& c = GetParam();
  const std::string path = test_support::image_path(c.image);
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not built";
  const auto image = sim::ElfImage::load(path);
  sim::Simulator s(image, c.board);
  std::vector<sim::PinChange> changes;
  s.add_pin_listener([&](const sim::PinChange& p) { changes.push_back(p); });
  // One frame more than checked, so that the last checked frame's tail is complete (a frame is
  // recorded when its latch line rises); trio-white stops after its two frames.
  sim::Limits limits;
  limits.frames = c.end_frame + 1;
  const sim::Stop stop = s.run(limits);
  ASSERT_TRUE(stop == sim::Stop::kBound || stop == sim::Stop::kIdle) << (s.fault() ? s.fault()->cause : "");

  std::vector<std::size_t> latch_rises;
  for (std::size_t i = 0; i < changes.size(); ++i)
    if (is(changes[i], Line::kLatch, true)) latch_rises.push_back(i);
  ASSERT_GE(latch_rises.size(), c.end_frame);

  // The clock-low phase of every bit but a frame's first (the clock may already be low there).
  std::set<std::uint64_t> clock_low_phases;
  std::vector<std::size_t> tail_starts;  // per frame: the change after its last rising edge
  for (std::size_t f = c.first_frame; f < c.end_frame; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    std::vector<std::size_t> rising;
    for (std::size_t i = 0; i < latch_rises[f]; ++i)
      if (is(changes[i], Line::kShiftClock, true)) rising.push_back(i);
    ASSERT_GE(rising.size(), c.bits_per_frame);
    const std::size_t first_bit = rising.size() - c.bits_per_frame;
    for (std::size_t b = first_bit + 1; b < rising.size(); ++b) {
      const std::size_t edge = rising[b];
      std::size_t fall = edge;
      while (fall > 0 && changes[--fall].line != Line::kShiftClock) {
      }
      ASSERT_TRUE(is(changes[fall], Line::kShiftClock, false)) << "bit " << b - first_bit + 1;
      clock_low_phases.insert(changes[edge].cycle - changes[fall].cycle);
    }
    tail_starts.push_back(rising.back() + 1);
  }
  ASSERT_EQ(clock_low_phases.size(), 1u) << "the clock-low phase differs between bits";
  const std::uint64_t clock_low = *clock_low_phases.begin();
  ASSERT_GT(clock_low, kClockLowWait);
  const std::uint64_t pin_operation = clock_low - kClockLowWait;

  for (std::size_t f = c.first_frame; f < c.end_frame; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const std::size_t start = tail_starts[f - c.first_frame];
    ASSERT_LE(start + c.tail.size(), changes.size());
    for (std::size_t k = 0; k < c.tail.size(); ++k) {
      const Step& want = c.tail[k];
      const sim::PinChange& got = changes[start + k];
      SCOPED_TRACE(std::string("step ") + std::to_string(k + 1) + ": " + name(want.line) +
                   (want.level ? " high" : " low"));
      ASSERT_TRUE(is(got, want.line, want.level)) << "got " << name(got.line) << (got.level ? " high" : " low");
      if (want.wait) {
        EXPECT_EQ(got.cycle - changes[start + k - 1].cycle, pin_operation + *want.wait)
            << "one pin operation is " << pin_operation << " cycles";
      }
    }
  }
}

constexpr std::optional<std::uint64_t> kAfterTheLoop = std::nullopt;

// The steps after the last bit of each link, and the wait before each.
const std::vector<Step> kDotCorrectionTail = {
    {Line::kShiftClock, false, kAfterTheLoop}, {Line::kLatch, true, 0}, {Line::kLatch, false, 6}};
const std::vector<Step> kGrayscale16Tail = {
    {Line::kShiftClock, false, kAfterTheLoop}, {Line::kLatch, true, 0}, {Line::kLatch, false, 6},
    {Line::kShiftClock, true, 15},  {Line::kShiftClock, false, 6}, {Line::kBlank, true, 0},
    {Line::kBlank, false, 3}};
const std::vector<Step> kDuoTail = {{Line::kShiftClock, false, kAfterTheLoop}, {Line::kBlank, true, 0},
                                    {Line::kLatch, true, 0}, {Line::kLatch, false, 6}, {Line::kBlank, false, 3}};
const std::vector<Step> kSingleTail = {{Line::kLatch, true, kAfterTheLoop}, {Line::kLatch, false, 6}};

// trio-effects and trio-white are built from the same link, each on its own; duo-effects from its
// blanking frame on, single-breath from its first ramp step.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkPulses,
    testing::Values(
        LinkCase{"trio_white_dot_correction", "trio-white", sim::BoardKind::kTrio, 0, 1, 288, kDotCorrectionTail},
        LinkCase{"trio_white_grayscale", "trio-white", sim::BoardKind::kTrio, 1, 2, 576, kGrayscale16Tail},
        LinkCase{"trio_effects_dot_correction", "trio-effects", sim::BoardKind::kTrio, 0, 1, 288, kDotCorrectionTail},
        LinkCase{"trio_effects_grayscale", "trio-effects", sim::BoardKind::kTrio, 1, 4, 576, kGrayscale16Tail},
        LinkCase{"duo", "duo-effects", sim::BoardKind::kDuo, 0, 4, 576, kDuoTail},
        LinkCase{"single", "single-breath", sim::BoardKind::kSingle, 0, 4, 288, kSingleTail}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.link); });

}  // namespace
