/*
 * Runs the image's main to its end on the recording backend, then checks what it did to the pins.
 * The fixture resets the recorder, calls main and keeps a copy of the events for every test. Two
 * tests compare stretches of that copy, the set-up at the front and the closing pulses at the
 * back, with literal event lists. The other two go back to the recorder, one to decode its events
 * into frames through the chain model, the other to read the final port registers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "board/trio_pins.h"
#include "chain_probe.h"
#include "images/trio_white/trio_white.h"
#include "leds/planar_leds.h"
#include "platform_host/recorder.h"

int image_main();

namespace {

using platform_host::Event;
using platform_host::EventKind;
using platform_host::recorder;
using platform_host::RomEntry;
using Signal = chip::clock_tree::Signal;
using namespace trio_pins;

Event rom(RomEntry entry, std::uint32_t a0 = 0, std::uint32_t a1 = 0, std::uint32_t a2 = 0) {
  return {.kind = EventKind::kRomCall, .cycle = 0, .rom = entry, .args = {a0, a1, a2}};
}
Event clock_read(Signal s, std::uint32_t hertz) {
  return {.kind = EventKind::kClockRead, .cycle = 0, .value = hertz, .clock = s};
}
Event pins(EventKind kind, std::uint8_t port, std::uint16_t mask, std::uint32_t value = 0) {
  return {.kind = kind, .cycle = 0, .port = port, .pins = mask, .value = value};
}
template <typename P>
Event level(int high) {
  return pins(EventKind::kPinLevel, P::port, P::mask, static_cast<std::uint32_t>(high));
}
Event wait(std::uint32_t cycles) { return {.kind = EventKind::kWait, .cycle = 0, .value = cycles}; }

// Events compare by all their fields, and the expected ones are built with cycle 0, so the time
// stamps have to go first. The list is taken by value, which leaves the recorder's own events as
// they were.
std::vector<Event> without_cycles(std::vector<Event> events) {
  for (auto& e : events) e.cycle = 0;
  return events;
}

// This main returns by itself, so no listener has to stop it with an exception.
class TrioWhite : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder().reset();
    EXPECT_EQ(image_main(), 0);
    events_ = without_cycles(recorder().events());
  }
  std::vector<Event> events_;
};

TEST_F(TrioWhite, BoardSetUpComesFirstInItsOrder) {
  const std::vector<Event> expected = {
      rom(RomEntry::kPreludeCall),
      rom(RomEntry::kConfigureSignal, 2, 4, 0x1000'0000),
      rom(RomEntry::kConfigureSignal, 1, 2, 0x1000'0000),
      rom(RomEntry::kConfigureSignal, 4, 3, 0x1000'0000),
      rom(RomEntry::kConfigureSignal, 8, 3, 0x2000'0000),
      rom(RomEntry::kConfigureSignal, 0x1000'0000, 2, 0),
      clock_read(Signal::kAclk, 16'384),
      clock_read(Signal::kMclk, 12'000'000),
      clock_read(Signal::kSmclk, 1'500'000),
      clock_read(Signal::kHsmclk, 750'000),
      clock_read(Signal::kBclk, 32'768),
      pins(EventKind::kOutputDirection, 3, 0xC0),
      pins(EventKind::kOutputDirection, 2, 0x08),
      pins(EventKind::kOutputDirection, 5, 0x03),
      pins(EventKind::kPinLevel, 3, 0xC0, 0),
      pins(EventKind::kPinLevel, 2, 0x08, 0),
      pins(EventKind::kPinLevel, 5, 0x03, 0),
      pins(EventKind::kPeripheralFunction, 4, 0x08, 1),
  };
  // Guards the iterator arithmetic below: with fewer events, begin() plus the expected size would
  // run past the end.
  ASSERT_GT(events_.size(), expected.size());
  EXPECT_EQ(std::vector<Event>(events_.begin(), events_.begin() + expected.size()), expected);
  // After the set-up only single-pin level changes and waits.
  for (auto e = events_.begin() + expected.size(); e != events_.end(); ++e) {
    ASSERT_TRUE(e->kind == EventKind::kPinLevel || e->kind == EventKind::kWait);
    // The set-up clears two pins in one write (masks 0xC0 and 0x03); from here on each write may
    // change one line only.
    if (e->kind == EventKind::kPinLevel) {
      EXPECT_EQ(std::popcount(e->pins), 1);
    }
  }
}

TEST_F(TrioWhite, SendsOneDotCorrectionAndOneWhiteFrameThenNothing) {
  // Three drivers of 16 outputs give the 48 values per frame. At 6 bits each, dot correction takes
  // 48 * 6 = 288 shift edges; at 12 bits, grayscale takes 48 * 12 = 576.
  test_support::ChainProbe probe(chain::DriverKind::kSixteenChannel, 3, test_support::kTrioWiring);
  probe.feed(recorder().events());
  const auto& frames = probe.frames();
  ASSERT_EQ(frames.size(), 2u);

  EXPECT_EQ(frames[0].kind, chain::FrameKind::kDotCorrection);
  EXPECT_EQ(frames[0].values, std::vector<int>(48, 60));
  EXPECT_EQ(frames[0].shift_edges, 288);

  EXPECT_EQ(frames[1].kind, chain::FrameKind::kGrayscale);
  EXPECT_EQ(frames[1].values, std::vector<int>(48, 4000));
  EXPECT_EQ(frames[1].shift_edges, 576);
  EXPECT_FALSE(frames[1].blank_at_latch);
  EXPECT_EQ(probe.chain().edges_since_latch(), 1);  // the extra pulse after the latch

  EXPECT_EQ(std::vector<int>(GSdata, GSdata + 48), std::vector<int>(48, 4000));
  EXPECT_EQ(std::vector<int>(DCdata1, DCdata1 + 48), std::vector<int>(48, 60));
}

TEST_F(TrioWhite, GrayscaleFrameEndsWithLatchExtraClockAndBlankPulses) {
  // From the frame's last rising edge to the end of the program, nothing but these.
  const std::vector<Event> expected = {
      level<ShiftClockLine>(1),  // rising edge of bit 576
      level<ShiftClockLine>(0), level<LatchLine>(1),  wait(6),  level<LatchLine>(0),
      wait(15),                 level<ShiftClockLine>(1), wait(6), level<ShiftClockLine>(0),
      level<BlankLine>(1),      wait(3),              level<BlankLine>(0),
  };
  // Searches for the last match, so an earlier occurrence cannot be picked. Comparing from there
  // to the end of the recording then shows that no event follows the blank pulse.
  const auto first = std::find_end(events_.begin(), events_.end(), expected.begin(), expected.end());
  ASSERT_NE(first, events_.end());
  EXPECT_EQ(std::vector<Event>(first, events_.end()), expected);
}

TEST_F(TrioWhite, LinesEndAtTheirRestingLevels) {
  const auto& port3 = recorder().port(3);
  const auto& port5 = recorder().port(5);
  const auto& port2 = recorder().port(2);
  EXPECT_EQ(port3.out & ModeLine::mask, 0);
  // The closing sequence never writes the data line, so it rests at the last bit sent; an odd
  // grayscale value would leave it high.
  EXPECT_EQ(port3.out & DataLine::mask, 0);  // bit 0 of 4000 is 0
  EXPECT_EQ(port5.out & (ShiftClockLine::mask | LatchLine::mask), 0);
  EXPECT_EQ(port2.out & BlankLine::mask, 0);
  const auto& port4 = recorder().port(4);
  // sel0 set with sel1 clear is peripheral function 1, the value the set-up's last event carries
  // for this pin.
  EXPECT_EQ(port4.sel0 & GrayscaleClockOutput::mask, GrayscaleClockOutput::mask);
  EXPECT_EQ(port4.sel1 & GrayscaleClockOutput::mask, 0);
}

}  // namespace
