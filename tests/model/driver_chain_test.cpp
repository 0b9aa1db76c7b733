#include "chain/driver_chain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using chain::DriverChain;
using chain::DriverKind;
using chain::Frame;
using chain::FrameKind;
using chain::Line;

// Shifts `values` (highest channel first, most significant bit first) and latches them.
void send(DriverChain& c, const std::vector<int>& values, int bits, std::uint64_t& t) {
  // The first bit in travels farthest down the chain, so the highest channel has to go first. The
  // data line is set before the clock rises, and the clock is lowered first so that each bit makes
  // a real edge. At 6 bits, the value 5 goes out as 0, 0, 0, 1, 0, 1.
  for (int ch = static_cast<int>(values.size()) - 1; ch >= 0; --ch) {
    for (int b = bits - 1; b >= 0; --b) {
      c.set_line(Line::kData, ((values[static_cast<std::size_t>(ch)] >> b) & 1) != 0, ++t);
      c.set_line(Line::kShiftClock, false, ++t);
      c.set_line(Line::kShiftClock, true, ++t);
    }
  }
  c.set_line(Line::kShiftClock, false, ++t);
  // The latch ends low, so the next call can raise it again.
  c.set_line(Line::kLatch, true, ++t);
  c.set_line(Line::kLatch, false, ++t);
}

// The remainder keeps values within 12 bits. Scale 85 peaks at 47 * 85 = 3995 and never wraps,
// while scale 171 wraps at channel 24, where 4104 becomes 8.
std::vector<int> ramp(int n, int scale) {
  std::vector<int> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = (i * scale) % 4096;
  return v;
}

TEST(DriverChain, SixteenChannelSeparatesDotCorrectionAndGrayscaleByModeLine) {
  DriverChain c(DriverKind::kSixteenChannel, 3);
  std::vector<Frame> frames;
  c.on_frame([&](const Frame& f) { frames.push_back(f); });
  std::uint64_t t = 0;

  c.set_line(Line::kMode, true, ++t);
  const auto dc = ramp(48, 1);  // 0..47, all within 6 bits
  send(c, dc, 6, t);
  c.set_line(Line::kMode, false, ++t);
  const auto gs = ramp(48, 85);
  send(c, gs, 12, t);

  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].kind, FrameKind::kDotCorrection);
  EXPECT_EQ(frames[0].values, dc);
  EXPECT_EQ(frames[0].shift_edges, 288);
  EXPECT_EQ(frames[1].kind, FrameKind::kGrayscale);
  EXPECT_EQ(frames[1].values, gs);
  EXPECT_EQ(frames[1].shift_edges, 576);
  EXPECT_EQ(c.dot_correction(), dc);  // a grayscale frame leaves dot correction alone
  EXPECT_EQ(c.grayscale(), gs);

  // After a grayscale latch and the extra clock pulse that follows it (one more bit into the
  // grayscale register only), new dot correction and new grayscale are each read from their own.
  c.set_line(Line::kData, true, ++t);
  c.set_line(Line::kShiftClock, true, ++t);
  c.set_line(Line::kShiftClock, false, ++t);
  c.set_line(Line::kMode, true, ++t);
  std::vector<int> dc2 = ramp(48, 5);
  for (int& v : dc2) v %= 64;
  send(c, dc2, 6, t);
  c.set_line(Line::kMode, false, ++t);
  const auto gs2 = ramp(48, 211);
  send(c, gs2, 12, t);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2].kind, FrameKind::kDotCorrection);
  EXPECT_EQ(frames[2].values, dc2);
  EXPECT_EQ(frames[2].shift_edges, 289);  // the extra pulse counts as an edge since the latch
  EXPECT_EQ(frames[3].kind, FrameKind::kGrayscale);
  EXPECT_EQ(frames[3].values, gs2);
  EXPECT_EQ(frames[3].shift_edges, 576);
  EXPECT_EQ(c.dot_correction(), dc2);
}

TEST(DriverChain, ExtraEdgesBeforeAFrameShiftOutOfTheFarEnd) {
  DriverChain c(DriverKind::kSixteenChannel, 3);
  std::uint64_t t = 0;
  // One stray 1 clocked in first falls off the end of the 576-bit chain.
  c.set_line(Line::kData, true, ++t);
  c.set_line(Line::kShiftClock, true, ++t);
  c.set_line(Line::kShiftClock, false, ++t);
  std::vector<Frame> frames;
  c.on_frame([&](const Frame& f) { frames.push_back(f); });
  const auto gs = ramp(48, 7);
  send(c, gs, 12, t);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].values, gs);
  // The stray edge came before the callback was set but still counts: 1 + 576.
  EXPECT_EQ(frames[0].shift_edges, 577);
}

TEST(DriverChain, TwentyFourChannelChainsOfOneAndTwoDrivers) {
  for (int drivers : {1, 2}) {
    SCOPED_TRACE(drivers);
    DriverChain c(DriverKind::kTwentyFourChannel, drivers);
    std::vector<Frame> frames;
    c.on_frame([&](const Frame& f) { frames.push_back(f); });
    std::uint64_t t = 0;
    c.set_line(Line::kMode, true, ++t);  // no mode line on this driver: ignored
    c.set_line(Line::kBlank, true, ++t);
    const auto gs = ramp(24 * drivers, 171);
    send(c, gs, 12, t);
    c.set_line(Line::kBlank, false, ++t);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, FrameKind::kGrayscale);
    EXPECT_EQ(frames[0].values, gs);
    EXPECT_EQ(frames[0].shift_edges, 288 * drivers);
    // Blank stays high until after the latch, so the frame records it; lowering it then turns the
    // outputs on.
    EXPECT_TRUE(frames[0].blank_at_latch);
    EXPECT_TRUE(c.outputs_on());
  }
}

TEST(DriverChain, RepeatedLevelsAreNotEdges) {
  DriverChain c(DriverKind::kTwentyFourChannel, 1);
  c.set_line(Line::kShiftClock, true, 1);
  c.set_line(Line::kShiftClock, true, 2);
  c.set_line(Line::kShiftClock, false, 3);
  c.set_line(Line::kShiftClock, false, 4);
  EXPECT_EQ(c.edges_since_latch(), 1);
  c.set_line(Line::kLatch, true, 5);
  c.set_line(Line::kLatch, true, 6);
  // A latch held high makes one frame, even with just one bit shifted in.
  EXPECT_EQ(c.frame_count(), 1u);
}

}  // namespace

namespace {

// Broken after driver 1, the chain's first driver takes the newest bits, as a one-driver chain
// would; the drivers past the break keep what they latched, grayscale and dot correction alike.
TEST(DriverChain, PastABreakTheDriversKeepTheirLatchedValues) {
  DriverChain c(DriverKind::kSixteenChannel, 3);
  std::vector<Frame> frames;
  c.on_frame([&](const Frame& f) { frames.push_back(f); });
  std::uint64_t t = 0;
  const auto before = ramp(48, 85), after = ramp(48, 31);
  c.set_line(Line::kMode, true, ++t);
  const auto dc_before = ramp(48, 1);
  send(c, dc_before, 6, t);
  c.set_line(Line::kMode, false, ++t);
  send(c, before, 12, t);
  c.break_after(1);
  send(c, after, 12, t);
  c.set_line(Line::kMode, true, ++t);
  send(c, std::vector<int>(48, 63), 6, t);
  ASSERT_EQ(frames.size(), 4u);
  std::vector<int> expected(after.begin(), after.begin() + 16);
  expected.insert(expected.end(), before.begin() + 16, before.end());
  EXPECT_EQ(frames[2].values, expected);
  std::vector<int> dc_expected(16, 63);
  dc_expected.insert(dc_expected.end(), dc_before.begin() + 16, dc_before.end());
  EXPECT_EQ(frames[3].values, dc_expected);
}

TEST(DriverChain, PowerLossClearsShiftRegistersAndLatchedValues) {
  DriverChain c(DriverKind::kTwentyFourChannel, 2);
  std::vector<Frame> frames;
  c.on_frame([&](const Frame& f) { frames.push_back(f); });
  std::uint64_t t = 0;
  send(c, ramp(48, 85), 12, t);
  // Half a frame's bits, then the power goes: what was shifted is gone too.
  for (int i = 0; i < 24 * 12; ++i) {
    c.set_line(Line::kData, true, ++t);
    c.set_line(Line::kShiftClock, false, ++t);
    c.set_line(Line::kShiftClock, true, ++t);
  }
  c.power_loss();
  EXPECT_EQ(c.grayscale(), std::vector<int>(48, 0));
  c.set_line(Line::kLatch, true, ++t);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].values, std::vector<int>(48, 0));
}

}  // namespace
