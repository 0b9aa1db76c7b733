// The pin dump formats and writes on its own thread: the file is the one a writer fed straight from
// the simulator's pin changes gives, and what goes wrong on the writer's side reaches finish().
#include "vcd/pin_dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ios>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "link_line_images.h"

namespace {

using sim_test::Code;
using sim_test::cycles;
using sim_test::toggling_data_line;

// The same changes through a writer called on the simulator's thread.
class DirectDump {
 public:
  DirectDump(sim::Simulator& s, std::ostream& out) : simulator_(s) {
    std::vector<std::string> names;
    for (int l = 0; l < chain::kLineCount; ++l) {
      wire_of_[static_cast<std::size_t>(l)] = -1;
      if (!s.board().lines[static_cast<std::size_t>(l)]) continue;
      wire_of_[static_cast<std::size_t>(l)] = static_cast<int>(names.size());
      names.emplace_back(sim::line_name(static_cast<chain::Line>(l)));
    }
    writer_.emplace(out, names, "board");
    for (std::size_t w = 0; w < names.size(); ++w) writer_->change(0, w, false);
    s.add_pin_listener([this](const sim::PinChange& c) {
      const int w = wire_of_[static_cast<std::size_t>(c.line)];
      if (w >= 0) writer_->change(ns(simulator_.time().seconds_at(c.cycle)), static_cast<std::size_t>(w), c.level);
    });
  }
  void finish() { writer_->finish(ns(simulator_.seconds())); }

 private:
  static std::uint64_t ns(double s) { return static_cast<std::uint64_t>(std::llround(s * 1e9)); }
  sim::Simulator& simulator_;
  std::array<int, chain::kLineCount> wire_of_{};
  std::optional<vcd::VcdWriter> writer_;
};

TEST(PinDump, WritesWhatAWriterOnTheSimulatorsThreadWrites) {
  struct Case {
    std::uint64_t cycles;
    long at_least_lines;  // of the file
  };
  // From no change at all to many chunks' worth.
  const Case cases[] = {{10, 10}, {2'000, 200}, {1'500'000, 200'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cycles);
    const auto image = toggling_data_line();
    sim::Simulator s(image, sim::BoardKind::kTrio);
    std::ostringstream threaded, direct;
    vcd::PinDump dump(s, threaded);
    DirectDump reference(s, direct);
    ASSERT_EQ(s.run(cycles(c.cycles)), sim::Stop::kBound);
    EXPECT_EQ(dump.finish(), static_cast<std::uint64_t>(std::llround(s.seconds() * 1e9)));
    reference.finish();
    const std::string file = direct.str();
    EXPECT_EQ(threaded.str(), file);
    EXPECT_GE(std::count(file.begin(), file.end(), '\n'), c.at_least_lines);
  }
}

// Pulses P5.0 (the trio board's latch line) for ever, one rising edge every 7 cycles, so that the
// edges fall at every fraction of a nanosecond count the clock gives.
sim::ElfImage pulsing_latch_line() {
  return sim_test::image(Code()
                             .movw(1, 0x4C40)
                             .movt(1, 0x4000)
                             .h(0x2001)    // movs r0, #1
                             .h(0x7108)    // strb r0, [r1, #4]: DIR
                             .h(0x7088)    // strb r0, [r1, #2]: OUT high, the latch
                             .h(0x2200)    // movs r2, #0
                             .h(0x708A)    // strb r2, [r1, #2]: OUT low
                             .nops(2)
                             .h(0xE7F9));  // b to the first OUT store
}

// The nanosecond of each rising edge of `wire` in a value change dump.
std::vector<std::uint64_t> rising_edges(const std::string& dump, const std::string& wire) {
  std::istringstream in(dump);
  std::string id;
  std::vector<std::uint64_t> edges;
  std::uint64_t now = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() >= 5 && w[0] == "$var" && w[4] == wire) id = w[3];
    if (line.size() > 1 && line[0] == '#') now = std::stoull(line.substr(1));
    if (!id.empty() && line == "1" + id) edges.push_back(now);
  }
  return edges;
}

// Each latch edge in the dump is at its frame's cycle in nanoseconds, rounded to the nearest: the
// frame log's cycles at the clock's frequency, worked out in whole numbers here.
TEST(PinDump, LatchEdgesAreAtTheirFramesCyclesToTheNearestNanosecond) {
  const auto image = pulsing_latch_line();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  std::vector<std::uint64_t> frame_cycles;
  s.add_frame_listener([&](const sim::FrameRecord& f) { frame_cycles.push_back(f.cycle); });
  std::ostringstream out;
  vcd::PinDump dump(s, out);
  ASSERT_EQ(s.run(cycles(400)), sim::Stop::kBound);
  dump.finish();
  const std::uint64_t hz = s.time().mclk_hz();
  ASSERT_NE(1'000'000'000 % hz, 0u) << "a clock whose cycles are whole nanoseconds";
  std::vector<std::uint64_t> expected;
  std::vector<bool> fractions(3);  // none, below a half, above a half
  for (const std::uint64_t c : frame_cycles) {
    const std::uint64_t twice = 2 * c * 1'000'000'000 / hz;  // floor(2 * ns)
    expected.push_back((twice + 1) / 2);
    const std::uint64_t rest = c * 1'000'000'000 % hz;
    fractions[rest == 0 ? 0 : 2 * rest < hz ? 1 : 2] = true;
  }
  EXPECT_EQ(fractions, std::vector<bool>({true, true, true})) << "edges at every kind of fraction";
  EXPECT_GT(frame_cycles.size(), 20u);
  EXPECT_EQ(rising_edges(out.str(), std::string(sim::line_name(chain::Line::kLatch))), expected);
}

// Takes the first `room` bytes, then fails every write.
class FullDevice : public std::streambuf {
 public:
  explicit FullDevice(std::streamsize room) : room_(room) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const std::streamsize taken = std::min(n, room_);
    room_ -= taken;
    return taken;
  }
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    return traits_type::not_eof(c);
  }

 private:
  std::streamsize room_;
};

TEST(PinDump, AFailedWriteReachesFinishAndTheRunGoesOn) {
  const auto image = toggling_data_line();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  FullDevice device(4096);
  std::ostream out(&device);
  out.exceptions(std::ios::badbit);
  vcd::PinDump dump(s, out);
  ASSERT_EQ(s.run(cycles(1'500'000)), sim::Stop::kBound);  // well past the device's room
  EXPECT_THROW(dump.finish(), std::ios_base::failure);

  // Without exceptions, the stream's state tells.
  sim::Simulator quiet(image, sim::BoardKind::kTrio);
  FullDevice small(4096);
  std::ostream plain(&small);
  vcd::PinDump plain_dump(quiet, plain);
  ASSERT_EQ(quiet.run(cycles(1'500'000)), sim::Stop::kBound);
  plain_dump.finish();
  EXPECT_TRUE(plain.bad());
}

}  // namespace
