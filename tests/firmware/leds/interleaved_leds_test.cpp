// The duo board's interleaved buffer: where LED_Set puts an LED, where it lands on the two drivers
// and on the wire, and Ini_Dark's frame.
#include "leds/interleaved_leds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/twenty_four_channel_pins.h"
#include "chain_probe.h"
#include "link/twenty_four_channel_link.h"
#include "pin_trace.h"

namespace {

using platform_host::recorder;
using namespace twenty_four_channel_pins;

constexpr int kUntouched = -7;  // marks elements that must not change

struct Decoded {
  std::vector<int> bits;
  std::vector<chain::Frame> frames;
};

Decoded decode_recording() {
  test_support::ChainProbe probe(chain::DriverKind::kTwentyFourChannel, 2,
                                 test_support::kTwentyFourChannelWiring);
  probe.feed(recorder().events());
  return {test_support::bits_on_rising_edges<DataLine, ShiftClockLine>(recorder().events()),
          probe.frames()};
}

int value_at(const std::vector<int>& bits, int first_period) {
  int v = 0;
  for (int p = first_period; p < first_period + 12; ++p) v = (v << 1) | bits[p - 1];
  return v;
}

struct LedCase {
  int num;
  int rgb[3];
  int first_element;
  int driver, first_output;  // where red lands; green and blue on the next two outputs
  int first_period;          // the LED's 36 bit periods: blue, green, red
  int latched[3];            // what the outputs show: the low 12 bits
};

TEST(InterleavedLeds, LedSetAddressesThreeAdjacentChannels) {
  const LedCase cases[] = {
      {0, {0x123, 0x456, 0x789}, 0, 0, 0, 541, {0x123, 0x456, 0x789}},
      {7, {4095, 1, 2048}, 21, 0, 21, 289, {4095, 1, 2048}},  // last outputs of the first driver
      {8, {4096, 7, -1}, 24, 1, 0, 253, {0, 7, 4095}},        // first outputs of the second
      {15, {10, 20, 30}, 45, 1, 21, 1, {10, 20, 30}},         // LED 15's blue goes out first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.num);
    std::fill(std::begin(GSdata), std::end(GSdata), kUntouched);
    LED_Set(c.num, c.rgb[0], c.rgb[1], c.rgb[2]);

    std::vector<int> stored(48, kUntouched);
    for (int colour = 0; colour < 3; ++colour) stored[c.first_element + colour] = c.rgb[colour];
    EXPECT_EQ(std::vector<int>(std::begin(GSdata), std::end(GSdata)), stored) << "stored as given";

    recorder().reset();
    SendData(GSdata);
    const Decoded sent = decode_recording();
    ASSERT_EQ(sent.frames.size(), 1u);
    const auto& outputs = sent.frames[0].values;
    for (int colour = 0; colour < 3; ++colour) {
      EXPECT_EQ(outputs[24 * c.driver + c.first_output + colour], c.latched[colour]);
      EXPECT_EQ(value_at(sent.bits, c.first_period + 12 * (2 - colour)), c.latched[colour]);
    }
  }
}

TEST(InterleavedLeds, IniDarkClearsEveryLedAndSendsOneDarkFrame) {
  const struct {
    const char* name;
    int fill;
  } cases[] = {{"after a lit frame", 4000}, {"on an already dark buffer", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::fill(std::begin(GSdata), std::end(GSdata), c.fill);
    recorder().reset();
    Ini_Dark();
    EXPECT_EQ(std::vector<int>(std::begin(GSdata), std::end(GSdata)), std::vector<int>(48, 0));

    const Decoded sent = decode_recording();
    EXPECT_EQ(sent.bits, std::vector<int>(576, 0));
    ASSERT_EQ(sent.frames.size(), 1u);
    EXPECT_EQ(sent.frames[0].values, std::vector<int>(48, 0));
    EXPECT_TRUE(sent.frames[0].blank_at_latch);
    const auto blank_writes = std::count_if(recorder().events().begin(), recorder().events().end(),
                                            test_support::touches<BlankLine>);
    EXPECT_EQ(blank_writes, 2) << "one blank pulse around the latch";
  }
}

}  // namespace
