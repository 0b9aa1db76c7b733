// The edge recorder hands every formatter the edges a pin listener sees, with the times the
// simulator gives them, on one thread that is not the simulator's, across blocks and MCLK changes;
// a formatter that fails neither stops the others nor the run.
#include "edges/edge_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "link_line_images.h"

namespace {

using edges::Edge;
using sim_test::Code;
using sim_test::cycles;
using sim_test::toggling_data_line;

// Toggles the data line 200 times at the reset clock, then sets the DCO to 24 MHz (MCLK follows
// it) and toggles it for ever.
sim::ElfImage toggling_across_a_clock_change() {
  return sim_test::image(Code()
                             .movw(1, 0x4C20)
                             .movt(1, 0x4000)
                             .h(0x2040)  // movs r0, #0x40
                             .h(0x7108)  // strb r0, [r1, #4]: DIR
                             .h(0x23C8)  // movs r3, #200
                             .h(0x788A)  // ldrb r2, [r1, #2]: OUT
                             .h(0x4042)  // eors r2, r0
                             .h(0x708A)  // strb r2, [r1, #2]
                             .h(0x3B01)  // subs r3, #1
                             .h(0xD1FA)  // bne to the ldrb
                             .movw(4, 0x0400)
                             .movt(4, 0x4001)
                             .movw(5, 0x695A)
                             .h(0x6025)  // str r5, [r4]: KEY, unlocked
                             .movw(5, 0)
                             .movt(5, 4)
                             .h(0x6065)  // str r5, [r4, #4]: CTL0, DCO range 4
                             .h(0x788A)  // ldrb r2, [r1, #2]
                             .h(0x4042)  // eors r2, r0
                             .h(0x708A)  // strb r2, [r1, #2]
                             .h(0xE7FB));  // b to the ldrb
}

std::uint64_t ns(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * 1e9)); }

// Keeps what it is given and the threads it was called on; throws on the write that takes it past
// `fail_after` edges, when set.
class Collector : public edges::EdgeFormatter {
 public:
  explicit Collector(std::optional<std::size_t> fail_after = std::nullopt) : fail_after_(fail_after) {}
  void write(std::span<const Edge> e) override {
    threads.insert(std::this_thread::get_id());
    if (fail_after_ && edges.size() + e.size() > *fail_after_) throw std::runtime_error("full");
    edges.insert(edges.end(), e.begin(), e.end());
  }
  void finish(std::uint64_t end_time_ns) override {
    threads.insert(std::this_thread::get_id());
    end.push_back(end_time_ns);
  }

  std::vector<Edge> edges;
  std::vector<std::uint64_t> end;  // one for each finish()
  std::set<std::thread::id> threads;

 private:
  std::optional<std::size_t> fail_after_;
};

// The same edges, taken on the simulator's thread with the simulator's own time.
std::vector<Edge>& listen_directly(sim::Simulator& s, const edges::Wires& wires, std::vector<Edge>& out) {
  s.add_pin_listener([&s, &wires, &out](const sim::PinChange& c) {
    const int w = wires.of_line[static_cast<std::size_t>(c.line)];
    if (w >= 0) out.push_back({ns(s.time().seconds_at(c.cycle)), static_cast<std::uint32_t>(w), c.level});
  });
  return out;
}

TEST(EdgeRecorder, EveryFormatterSeesTheListenersEdgesOnOneThreadOfItsOwn) {
  // From no edge at all to many blocks' worth.
  for (const std::uint64_t n : {10ull, 2'000ull, 1'500'000ull}) {
    SCOPED_TRACE(n);
    const auto image = toggling_data_line();
    sim::Simulator s(image, sim::BoardKind::kTrio);
    const edges::Wires wires(s.board(), {});
    Collector first, second;
    edges::EdgeRecorder recorder(s, wires, {&first, &second});
    std::vector<Edge> direct;
    listen_directly(s, wires, direct);
    ASSERT_EQ(s.run(cycles(n)), sim::Stop::kBound);
    EXPECT_EQ(recorder.finish(), ns(s.seconds()));
    EXPECT_EQ(first.edges, direct);
    EXPECT_EQ(second.edges, direct);
    EXPECT_EQ(first.end, std::vector<std::uint64_t>{ns(s.seconds())});
    EXPECT_EQ(second.end, first.end);
    ASSERT_EQ(first.threads.size(), 1u);
    EXPECT_EQ(second.threads, first.threads);
    EXPECT_NE(*first.threads.begin(), std::this_thread::get_id());
    if (n > 1'000'000) {
      EXPECT_GT(direct.size(), 100'000u);
    }
  }
}

TEST(EdgeRecorder, EdgesAfterAClockChangeHaveTheSimulatorsTimes) {
  const auto image = toggling_across_a_clock_change();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  const std::uint32_t reset_hz = s.time().mclk_hz();
  const edges::Wires wires(s.board(), {});
  Collector formatter;
  edges::EdgeRecorder recorder(s, wires, {&formatter});
  std::vector<Edge> direct;
  listen_directly(s, wires, direct);
  ASSERT_EQ(s.run(cycles(1'000'000)), sim::Stop::kBound);
  recorder.finish();
  ASSERT_NE(s.time().mclk_hz(), reset_hz) << "MCLK did not change";
  EXPECT_GT(direct.size(), 20'000u);
  EXPECT_EQ(formatter.edges, direct);
  // The edges' spacing changed with the clock: same loop, fewer nanoseconds.
  const auto gap = [&](std::size_t i) { return direct[i + 1].time_ns - direct[i].time_ns; };
  EXPECT_LT(gap(direct.size() - 2), gap(100));
}

// A fault marker's end can be given for a cycle before the latest MCLK change (the injector gives
// it at the next pin change): its time is by the clock of then, not the present one counted back.
TEST(EdgeRecorder, AMarkForACycleBeforeAClockChangeHasTheTimeOfThen) {
  const auto image = toggling_across_a_clock_change();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  const std::uint32_t reset_hz = s.time().mclk_hz();
  const edges::Wires wires(s.board(), {"fault"});
  Collector formatter;
  edges::EdgeRecorder recorder(s, wires, {&formatter});
  std::uint64_t last_edge = 0;
  sim::TimeBase::State before{};
  s.add_pin_listener([&](const sim::PinChange& c) {
    last_edge = c.cycle;
    before = s.time().save();
  });
  while (s.time().mclk_hz() == reset_hz) ASSERT_EQ(s.step(), sim::Stop::kStep);
  const std::uint64_t at = last_edge + 1;
  ASSERT_LT(at, s.time().save().base_cycle) << "the mark's cycle is before the change";
  sim::TimeBase then(0);
  then.restore(before);
  const Edge expected{ns(then.seconds_at(at)), static_cast<std::uint32_t>(wires.first_marker), true};
  recorder.mark(0, at, true);
  ASSERT_EQ(s.run(cycles(s.cycles() + 1'000)), sim::Stop::kBound);
  recorder.finish();
  const auto mark = std::find_if(formatter.edges.begin(), formatter.edges.end(),
                                 [&](const Edge& e) { return e.wire == wires.first_marker; });
  ASSERT_NE(mark, formatter.edges.end());
  EXPECT_EQ(*mark, expected);
  EXPECT_TRUE(std::is_sorted(formatter.edges.begin(), formatter.edges.end(),
                             [](const Edge& a, const Edge& b) { return a.time_ns < b.time_ns; }));
}

TEST(EdgeRecorder, AFailingFormatterStopsNeitherTheOthersNorTheRun) {
  const auto image = toggling_data_line();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  const edges::Wires wires(s.board(), {});
  Collector failing(1000), sound;
  edges::EdgeRecorder recorder(s, wires, {&failing, &sound});
  std::vector<Edge> direct;
  listen_directly(s, wires, direct);
  ASSERT_EQ(s.run(cycles(1'500'000)), sim::Stop::kBound);  // many blocks past the failure
  EXPECT_THROW(recorder.finish(), std::runtime_error);
  EXPECT_EQ(sound.edges, direct);
  EXPECT_EQ(sound.end.size(), 1u);
  EXPECT_LE(failing.edges.size(), 1000u);
  EXPECT_TRUE(failing.end.empty());
}

TEST(EdgeRecorder, MarksGoAmongThePinEdgesAndNothingIsRecordedAfterFinish) {
  const auto image = toggling_data_line();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  const edges::Wires wires(s.board(), {"fault", "other"});
  ASSERT_EQ(wires.names.size(), wires.first_marker + 2);
  EXPECT_EQ(wires.names[wires.first_marker], "fault");
  Collector formatter;
  edges::EdgeRecorder recorder(s, wires, {&formatter});
  std::vector<Edge> expected;
  listen_directly(s, wires, expected);
  struct Mark {
    std::size_t marker;
    bool level;
  };
  for (const Mark& m : {Mark{1, true}, Mark{0, true}, Mark{1, false}}) {
    const auto [marker, level] = m;
    ASSERT_EQ(s.run(cycles(s.cycles() + 500)), sim::Stop::kBound);
    recorder.mark(marker, s.cycles(), level);
    expected.push_back({ns(s.seconds()), static_cast<std::uint32_t>(wires.first_marker + marker), level});
  }
  EXPECT_THROW(recorder.mark(2, s.cycles(), true), std::out_of_range);
  recorder.finish();
  EXPECT_EQ(formatter.edges, expected);

  // The run goes on past the recording's end.
  ASSERT_EQ(s.run(cycles(s.cycles() + 100'000)), sim::Stop::kBound);
  recorder.mark(0, s.cycles(), false);
  EXPECT_THROW(recorder.finish(), std::logic_error);
  EXPECT_GT(expected.size(), formatter.edges.size() + 1000);
  EXPECT_EQ(formatter.end.size(), 1u);
}

TEST(EdgeRecorder, WithoutFinishTheFormattersStillGetEveryEdge) {
  const auto image = toggling_data_line();
  sim::Simulator s(image, sim::BoardKind::kTrio);
  const edges::Wires wires(s.board(), {});
  Collector formatter;
  std::vector<Edge> direct;
  {
    edges::EdgeRecorder recorder(s, wires, {&formatter});
    listen_directly(s, wires, direct);
    ASSERT_EQ(s.run(cycles(300'000)), sim::Stop::kBound);
  }
  EXPECT_EQ(formatter.edges, direct);
  EXPECT_TRUE(formatter.end.empty());
}

}  // namespace
