// single-breath end to end: the image's main runs on the recording backend until the first frame
// of its second breath; its frames are decoded by the chain model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/twenty_four_channel_pins.h"
#include "chain_probe.h"
#include "leds/pwm_data.h"
#include "pin_trace.h"
#include "platform_host/recorder.h"

int image_main();

namespace {

using platform_host::Event;
using platform_host::EventKind;
using platform_host::recorder;
using platform_host::RomEntry;
using namespace twenty_four_channel_pins;

constexpr int kFramesPerBreath = 121;

// What leaves the board, in order: a latched frame, or a wait longer than the link's own.
struct Step {
  bool frame;
  std::uint32_t wait;
  bool operator==(const Step&) const = default;
};

class SingleBreath : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().reset();
    std::fill(std::begin(PWMdata), std::end(PWMdata), 0);  // as the run-time start-up leaves it
    recorder().set_listener([this](const Event& e) {
      const auto frames = probe_.frames().size();
      probe_.feed(e);
      if (probe_.frames().size() != frames) steps_.push_back({true, 0});
      if (e.kind == EventKind::kWait && e.value > 6) steps_.push_back({false, e.value});
      if (probe_.frames().size() == kFramesPerBreath + 1) throw platform_host::Stop{};
    });
    EXPECT_THROW(image_main(), platform_host::Stop);
  }
  void TearDown() override { recorder().set_listener(nullptr); }

  // Red level of every frame of one breath, from its 12 ramp phases (steps, increment, level
  // reached), then full and dark.
  static std::vector<int> breath_levels() {
    const struct {
      int steps, increment, level_after;
    } phases[] = {{10, 1, 10},   {10, 2, 30},   {10, 3, 60},    {9, 4, 96},
                  {14, 20, 376}, {13, 30, 766}, {11, 40, 1206}, {10, 50, 1706},
                  {9, 60, 2246}, {8, 70, 2806}, {7, 80, 3366},  {8, 90, 4086}};
    std::vector<int> levels;
    int level = 0;
    for (const auto& p : phases) {
      for (int s = 0; s < p.steps; ++s) levels.push_back(level += p.increment);
      EXPECT_EQ(level, p.level_after);
    }
    levels.push_back(4095);
    levels.push_back(0);
    return levels;
  }

  test_support::ChainProbe probe_{chain::DriverKind::kTwentyFourChannel, 1,
                                  test_support::kTwentyFourChannelWiring};
  std::vector<Step> steps_;
};

TEST_F(SingleBreath, BoardSetUpDrivesOnlyTheBlankLineAndComesFirst) {
  const auto& events = recorder().events();
  auto rom = [](RomEntry entry, std::uint32_t a0 = 0, std::uint32_t a1 = 0, std::uint32_t a2 = 0) {
    return Event{.kind = EventKind::kRomCall, .cycle = 0, .rom = entry, .args = {a0, a1, a2}};
  };
  auto pins = [](EventKind kind, std::uint8_t port, std::uint16_t mask, std::uint32_t value = 0) {
    return Event{.kind = kind, .cycle = 0, .port = port, .pins = mask, .value = value};
  };
  std::vector<Event> expected = {
      rom(RomEntry::kPreludeCall),
      rom(RomEntry::kSetDcoTarget, 8'330'000),
      rom(RomEntry::kConfigureSignal, 2, 4, 0),
      rom(RomEntry::kConfigureSignal, 1, 2, 0x1000'0000),
      rom(RomEntry::kConfigureSignal, 4, 3, 0x1000'0000),
      rom(RomEntry::kConfigureSignal, 8, 3, 0x2000'0000),
      rom(RomEntry::kConfigureSignal, 0x1000'0000, 2, 0),
  };
  // MCLK 24 MHz from the 24 MHz oscillator; SMCLK and HSMCLK from the DCO trimmed towards 8.33 MHz.
  const std::pair<chip::clock_tree::Signal, std::uint32_t> reads[] = {
      {chip::clock_tree::Signal::kAclk, 16'384},
      {chip::clock_tree::Signal::kMclk, 24'000'000},
      {chip::clock_tree::Signal::kSmclk, 4'164'062},
      {chip::clock_tree::Signal::kHsmclk, 2'082'031},
      {chip::clock_tree::Signal::kBclk, 32'768}};
  for (auto [signal, hertz] : reads)
    expected.push_back(
        {.kind = EventKind::kClockRead, .cycle = 0, .value = hertz, .clock = signal});
  expected.push_back(pins(EventKind::kPeripheralFunction, 4, 0x0C, 1));
  expected.push_back(pins(EventKind::kOutputDirection, 6, 0x30));
  expected.push_back(pins(EventKind::kOutputDirection, 5, 0x30));
  expected.push_back(pins(EventKind::kPinLevel, 5, 0x10, 0));

  ASSERT_GT(events.size(), expected.size());
  std::vector<Event> set_up(events.begin(), events.begin() + expected.size());
  for (auto& e : set_up) e.cycle = 0;
  EXPECT_EQ(set_up, expected);

  // After the set-up the blank line is never written again, and only single-pin levels and waits
  // follow.
  for (auto e = events.begin() + static_cast<std::ptrdiff_t>(expected.size()); e != events.end();
       ++e) {
    ASSERT_TRUE(e->kind == EventKind::kPinLevel || e->kind == EventKind::kWait);
    ASSERT_FALSE(test_support::touches<BlankLine>(*e));
  }
  EXPECT_TRUE(probe_.chain().outputs_on());
}

TEST_F(SingleBreath, OneBreathIsTheRampThenFullThenDarkAndTheNextStartsAgain) {
  std::vector<int> levels = breath_levels();
  ASSERT_EQ(levels.size(), static_cast<std::size_t>(kFramesPerBreath));
  levels.push_back(1);  // first frame of the next breath

  const auto& frames = probe_.frames();
  ASSERT_EQ(frames.size(), levels.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f + 1));
    ASSERT_EQ(frames[f].shift_edges, 288);
    std::vector<int> expected(24, 0);
    for (int led = 0; led < 8; ++led) expected[static_cast<std::size_t>(3 * led)] = levels[f];
    ASSERT_EQ(frames[f].values, expected);
  }
}

TEST_F(SingleBreath, EachFrameIsFollowedByItsWait) {
  std::vector<Step> expected;
  for (int f = 0; f < kFramesPerBreath - 2; ++f) {
    expected.push_back({true, 0});
    expected.push_back({false, 1'000'000});
  }
  for (int hold = 0; hold < 2; ++hold) {
    expected.push_back({true, 0});
    expected.push_back({false, 50'000'000});
  }
  expected.push_back({true, 0});
  EXPECT_EQ(steps_, expected);
}

// Only the red bit periods of each LED ever carry a 1.
TEST_F(SingleBreath, GreenAndBlueBitPeriodsStayLow) {
  const auto bits =
      test_support::bits_on_rising_edges<DataLine, ShiftClockLine>(recorder().events());
  ASSERT_EQ(bits.size(), 288u * (kFramesPerBreath + 1));
  int ones = 0;
  for (std::size_t b = 0; b < bits.size(); ++b) {
    const std::size_t period = b % 288 + 1;
    const bool red = (period - 1) % 36 >= 24;  // periods 25..36, 61..72, ..., 277..288
    if (!red) {
      ASSERT_EQ(bits[b], 0) << "bit period " << period << " of frame " << b / 288 + 1;
    }
    ones += bits[b];
  }
  EXPECT_GT(ones, 0);
  for (int channel = 0; channel < 24; ++channel)
    EXPECT_EQ(PWMdata[channel], channel % 3 == 0 ? 1 : 0) << "element " << channel;
}

}  // namespace
