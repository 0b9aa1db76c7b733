// The two 24-channel links: bit order and truncation decoded by the chain model, and the waveform
// around the latch (blank pulse enclosing it for the duo chain, blank untouched for the single
// driver).
#include "link/twenty_four_channel_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "board/twenty_four_channel_pins.h"
#include "chain_probe.h"
#include "pin_trace.h"

namespace {

using platform_host::Event;
using platform_host::EventKind;
using platform_host::recorder;
using namespace twenty_four_channel_pins;

// One of the two links and the chain it drives.
struct Link {
  const char* name;
  void (*send)(const int*);
  int drivers;
  int bits() const { return drivers * 288; }
  int channels() const { return drivers * 24; }
};
const Link kDuo{"SendData", SendData, 2};
const Link kSingle{"sentdata", sentdata, 1};

struct Sent {
  std::vector<Event> events;  // cycle stamps cleared
  std::vector<int> bits;      // data level at each rising edge
  std::vector<chain::Frame> frames;
  bool outputs_on;
};

// Runs `send` on a fresh recorder and decodes what reached the chain.
template <typename Send>
Sent capture(const Link& link, Send send) {
  recorder().reset();
  send();
  test_support::ChainProbe probe(chain::DriverKind::kTwentyFourChannel, link.drivers,
                                 test_support::kTwentyFourChannelWiring);
  probe.feed(recorder().events());
  Sent sent{recorder().events(), {}, probe.frames(), probe.chain().outputs_on()};
  for (auto& e : sent.events) e.cycle = 0;
  sent.bits = test_support::bits_on_rising_edges<DataLine, ShiftClockLine>(recorder().events());
  return sent;
}

template <typename P>
Event level(int high) {
  return {.kind = EventKind::kPinLevel,
          .cycle = 0,
          .port = P::port,
          .pins = P::mask,
          .value = static_cast<std::uint32_t>(high)};
}
Event wait(std::uint32_t cycles) { return {.kind = EventKind::kWait, .cycle = 0, .value = cycles}; }

template <typename P>
int line_level() {
  return (recorder().port(P::port).out & P::mask) != 0 ? 1 : 0;
}

std::vector<int> periods(int first, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

struct BitOrderCase {
  const char* name;
  const Link* link;
  int channel;
  int value;
  std::vector<int> one_periods;  // bit periods (1 = first sent) carrying a 1
  int latched;                   // what the driver's channel shows afterwards
};

TEST(TwentyFourChannelLink, BitOrderAndTruncation) {
  const BitOrderCase cases[] = {
      {"duo: channel 47 bit 11 goes first", &kDuo, 47, 2048, {1}, 2048},
      {"duo: channel 24 ends the second driver's share", &kDuo, 24, 4095, periods(277, 12), 4095},
      {"duo: channel 23 opens the first driver's share", &kDuo, 23, 2048, {289}, 2048},
      {"duo: channel 0 bit 0 goes last", &kDuo, 0, 1, {576}, 1},
      {"duo: 4100 goes out as 4", &kDuo, 30, 4100, {214}, 4},
      {"duo: -1 is twelve ones", &kDuo, 10, -1, periods(445, 12), 4095},
      {"single: element 23 bit 11 goes first", &kSingle, 23, 2048, {1}, 2048},
      {"single: element 0 bit 0 goes last", &kSingle, 0, 1, {288}, 1},
      {"single: full scale is twelve ones", &kSingle, 5, 4095, periods(217, 12), 4095},
      {"single: 4096 is twelve zeros", &kSingle, 12, 4096, {}, 0},
      {"single: -1 is twelve ones", &kSingle, 0, -1, periods(277, 12), 4095},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int buffer[48] = {};
    buffer[c.channel] = c.value;
    const Sent sent = capture(*c.link, [&] { c.link->send(buffer); });

    std::vector<int> expected(static_cast<std::size_t>(c.link->bits()), 0);
    for (int p : c.one_periods) expected[static_cast<std::size_t>(p - 1)] = 1;
    EXPECT_EQ(sent.bits, expected);
    EXPECT_EQ(line_level<DataLine>(), expected.back()) << "data line rests at the last bit";

    ASSERT_EQ(sent.frames.size(), 1u);
    EXPECT_EQ(sent.frames[0].shift_edges, c.link->bits());
    std::vector<int> latched(static_cast<std::size_t>(c.link->channels()), 0);
    latched[static_cast<std::size_t>(c.channel)] = c.latched;
    EXPECT_EQ(sent.frames[0].values, latched);
    EXPECT_EQ(buffer[c.channel], c.value) << "the buffer is only read";
  }
}

struct WaveformCase {
  const Link* link;
  std::vector<Event> after_last_bit;  // everything after the last rising edge
  bool blank_at_latch;
  int clock_after;  // shift-clock level the call leaves
};

// An all-zero frame is N bits of (data low, clock low, 6 cycles, clock high), then the latch
// sequence; nothing else touches a line.
TEST(TwentyFourChannelLink, DarkFrameWaveform) {
  const WaveformCase cases[] = {
      {&kDuo,
       {level<ShiftClockLine>(0), level<BlankLine>(1), level<LatchLine>(1), wait(6),
        level<LatchLine>(0), wait(3), level<BlankLine>(0)},
       true,
       0},
      {&kSingle, {level<LatchLine>(1), wait(6), level<LatchLine>(0)}, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link->name);
    const int buffer[48] = {};
    const Sent sent = capture(*c.link, [&] { c.link->send(buffer); });

    std::vector<Event> expected;
    for (int p = 0; p < c.link->bits(); ++p) {
      for (const Event& e :
           {level<DataLine>(0), level<ShiftClockLine>(0), wait(6), level<ShiftClockLine>(1)})
        expected.push_back(e);
    }
    expected.insert(expected.end(), c.after_last_bit.begin(), c.after_last_bit.end());
    EXPECT_EQ(sent.events, expected);

    ASSERT_EQ(sent.frames.size(), 1u);
    EXPECT_EQ(sent.frames[0].values,
              std::vector<int>(static_cast<std::size_t>(c.link->channels())));
    EXPECT_EQ(sent.frames[0].blank_at_latch, c.blank_at_latch);
    EXPECT_TRUE(sent.outputs_on);
    EXPECT_EQ(line_level<ShiftClockLine>(), c.clock_after);
    EXPECT_EQ(line_level<LatchLine>(), 0);
    EXPECT_EQ(line_level<BlankLine>(), 0);
  }
}

// Back-to-back frames: each starts with the clock where the previous one left it (high after
// sentdata), yet has one rising edge per bit; a pattern and its complement carry every bit as 0 and
// as 1; the same buffer twice gives the same pin sequence.
TEST(TwentyFourChannelLink, BackToBackFrames) {
  for (const Link* link : {&kDuo, &kSingle}) {
    SCOPED_TRACE(link->name);
    int pattern[48];
    int complement[48];
    for (int c = 0; c < 48; ++c) {
      pattern[c] = c * 85 + 1;
      complement[c] = 4095 - pattern[c];
    }
    std::size_t calls[4] = {};
    const Sent sent = capture(*link, [&] {
      link->send(pattern);
      calls[1] = recorder().events().size();
      link->send(complement);
      calls[2] = recorder().events().size();
      link->send(pattern);
      calls[3] = recorder().events().size();
    });
    const auto at = [&](int call) {
      return sent.events.begin() + static_cast<std::ptrdiff_t>(calls[call]);
    };
    ASSERT_EQ(calls[3] - calls[2], calls[1] - calls[0]);
    EXPECT_TRUE(std::equal(at(0), at(1), at(2)));

    const std::vector<int> a(pattern, pattern + link->channels());
    const std::vector<int> b(complement, complement + link->channels());
    ASSERT_EQ(sent.frames.size(), 3u);
    for (const auto& frame : sent.frames) EXPECT_EQ(frame.shift_edges, link->bits());
    EXPECT_EQ(sent.frames[0].values, a);
    EXPECT_EQ(sent.frames[1].values, b);
    EXPECT_EQ(sent.frames[2].values, a);
  }
}

}  // namespace
