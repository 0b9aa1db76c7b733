// Bit order and truncation of the 16-channel link, decoded by the chain model.
#include <gtest/gtest.h>

#include <vector>

#include "board/trio_pins.h"
#include "chain_probe.h"
#include "link/sixteen_channel_link.h"
#include "pin_trace.h"

namespace {

using platform_host::recorder;
using namespace trio_pins;

// One send seen two ways: the raw data line and what the chain model latched from the same events.
struct Sent {
  std::vector<int> bits;  // data level at each rising edge
  std::vector<chain::Frame> frames;
};

// Resets the recorder first so that only this send is decoded, and uses a fresh probe so no
// shifted bits carry over from an earlier case. Three drivers of 16 channels give the 48 values
// per frame.
template <typename Send>
Sent capture(Send send) {
  recorder().reset();
  send();
  test_support::ChainProbe probe(chain::DriverKind::kSixteenChannel, 3, test_support::kTrioWiring);
  probe.feed(recorder().events());
  return {test_support::bits_on_rising_edges<DataLine, ShiftClockLine>(recorder().events()),
          probe.frames()};
}

// Periods count from 1, so period p lands at index p - 1; a period of 0 or one above length would
// index outside the vector.
std::vector<int> ones_at(std::size_t length, std::vector<int> periods) {
  std::vector<int> bits(length, 0);
  for (int p : periods) bits[static_cast<std::size_t>(p - 1)] = 1;
  return bits;
}

struct GrayscaleCase {
  const char* name;
  int channel;
  int value;
  std::vector<int> one_periods;  // bit periods (1 = first) carrying a 1
  int decoded;                   // what the drivers latch
};

TEST(SixteenChannelLink, GrayscaleBitOrderAndTruncation) {
  auto periods = [](int first, int count) {
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
  };
  // Bit b of channel c goes out in period (47 - c) * 12 + (12 - b). Channel 31 bit 11 gives 16 *
  // 12 + 1 = 193, so its twelve ones fill periods 193 to 204.
  const GrayscaleCase cases[] = {
      {"channel 47 bit 11 goes first", 47, 2048, {1}, 2048},
      {"channel 0 bit 0 goes last", 0, 1, {576}, 1},
      {"full scale is twelve ones", 31, 4095, periods(193, 12), 4095},
      {"4096 keeps only its low 12 bits", 16, 4096, {}, 0},
      {"-1 is twelve ones", 15, -1, periods(385, 12), 4095},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int buffer[48] = {};
    buffer[c.channel] = c.value;
    const Sent sent = capture([&] { SendGSData(buffer); });
    // 576 bits, then the extra clock pulse shifts bit 0 of channel 0 once more.
    auto expected = ones_at(576, c.one_periods);
    // That makes 577 rising edges, yet the latched values below must come out unshifted.
    expected.push_back(expected.back());
    EXPECT_EQ(sent.bits, expected);
    ASSERT_EQ(sent.frames.size(), 1u);
    std::vector<int> latched(48, 0);
    latched[static_cast<std::size_t>(c.channel)] = c.decoded;
    EXPECT_EQ(sent.frames[0].values, latched);
  }
}

// Values are six bits wide, so 64 (binary 1000000) loses its only set bit and goes out as 0, while
// 63 is the largest that survives.
TEST(SixteenChannelLink, DotCorrectionKeepsSixBits) {
  const struct {
    unsigned char value;
    int sent;
  } cases[] = {{60, 60}, {63, 63}, {64, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.value));
    unsigned char buffer[48];
    for (auto& v : buffer) v = c.value;
    const Sent sent = capture([&] { SendDCData(buffer); });
    // 48 channels of 6 bits, with no extra clock pulse as in a grayscale frame.
    ASSERT_EQ(sent.bits.size(), 288u);
    // Within each group of six, p % 6 = 0 picks bit 5, so 60 goes out as 1, 1, 1, 1, 0, 0. Every
    // channel holds the same value, so channel order is not tested here.
    for (std::size_t p = 0; p < sent.bits.size(); ++p)
      ASSERT_EQ(sent.bits[p], (c.sent >> (5 - p % 6)) & 1) << "bit period " << p + 1;
    ASSERT_EQ(sent.frames.size(), 1u);
    EXPECT_EQ(sent.frames[0].kind, chain::FrameKind::kDotCorrection);
    EXPECT_EQ(sent.frames[0].values, std::vector<int>(48, c.sent));
  }
}

TEST(SixteenChannelLink, GrayscaleAfterDotCorrectionLowersModeBeforeTheFirstBit) {
  recorder().reset();
  unsigned char dc[48] = {};
  int gs[48] = {};
  gs[47] = 2048;
  SendDCData(dc);
  // The event count before the second call is the index of that call's first event.
  const std::size_t start = recorder().events().size();
  SendGSData(gs);
  const auto& events = recorder().events();
  const auto& first = events[start];
  EXPECT_TRUE(test_support::touches<ModeLine>(first));
  EXPECT_EQ(first.value, 0u);
  EXPECT_TRUE(test_support::touches<DataLine>(events[start + 1]));
  EXPECT_EQ(recorder().port(ModeLine::port).out & ModeLine::mask, 0);
}

}  // namespace
