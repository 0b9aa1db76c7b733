// Reverse execution on the real images, in process: the debugger's adapter over a live simulator,
// going back and forward over the idle loop, debugger writes, stop requests and watchpoints.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "gdb/debug_adapter.h"
#include "images.h"
#include "sim/simulator.h"

namespace {

using gdb::StopReason;

struct Board {
  explicit Board(const char* name, sim::BoardKind kind,
                 std::size_t history = sim::History::kDefaultBytes)
      : image(load(name)), live(image, kind), adapter(live, limits, {}, history) {}
  static sim::ElfImage load(const char* name) {
    const std::string path = test_support::image_path(name);
    if (!std::filesystem::exists(path)) throw std::runtime_error(path + " is not built");
    return sim::ElfImage::load(path);
  }
  std::uint32_t symbol(const char* name) const {
    const sim::Symbol* s = image.find(name);
    return s ? s->address : 0;
  }
  // Runs on to the next call of `function`.
  StopReason run_to(const char* function) {
    const std::uint32_t at = symbol(function);
    adapter.add_breakpoint(at);
    const StopReason r = adapter.resume({});
    adapter.remove_breakpoint(at);
    return r;
  }
  std::uint32_t word(std::uint32_t address) {
    std::uint8_t b[4] = {};
    if (!adapter.read_memory(address, b)) return 0xdeadbeef;
    return b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t{b[3]} << 24;
  }
  sim::ElfImage image;
  sim::Simulator live;
  sim::Limits limits;
  sim::DebugAdapter adapter;
};

// True from the `n`th poll on.
std::function<bool()> after_polls(int n) {
  return [n, polls = 0]() mutable { return ++polls >= n; };
}

// trio-white latches its two frames and idles in a branch to itself. A step there is one
// instruction and some cycles; after idling a while, going back one instruction and back to the
// start both return, with the history at its smallest and at its default.
TEST(History, TheIdleLoopStepsAndGoesBackLikeAnyCode) {
  for (const std::size_t history : {std::size_t{1} << 20, sim::History::kDefaultBytes}) {
    Board b("trio-white", sim::BoardKind::kTrio, history);
    ASSERT_EQ(b.run_to("exit_loop"), StopReason::kBreakpoint);
    for (int i = 0; i < 3; ++i) {
      const std::uint64_t instructions = b.live.instructions();
      const std::uint64_t cycles = b.live.cycles();
      ASSERT_EQ(b.adapter.step(), StopReason::kStep);
      EXPECT_EQ(b.live.instructions(), instructions + 1);
      EXPECT_GT(b.live.cycles(), cycles);
    }
    ASSERT_EQ(b.adapter.resume(after_polls(20)), StopReason::kInterrupt);  // idled a while
    const std::uint64_t here = b.live.instructions();
    const std::uint64_t cycle = b.live.cycles();
    for (int back = 1; back <= 2; ++back) {
      ASSERT_EQ(b.adapter.reverse_step({}), StopReason::kStep);
      EXPECT_TRUE(b.adapter.in_the_past());
      EXPECT_EQ(b.adapter.read_register(15), b.symbol("exit_loop"));
    }
    ASSERT_EQ(b.adapter.step(), StopReason::kStep);
    ASSERT_EQ(b.adapter.step(), StopReason::kStep);  // the live end again
    EXPECT_FALSE(b.adapter.in_the_past());
    EXPECT_EQ(b.live.instructions(), here);
    EXPECT_EQ(b.live.cycles(), cycle);
    EXPECT_EQ(b.adapter.reverse_continue({}), StopReason::kReplayBegin);
    EXPECT_EQ(b.adapter.read_register(15), b.image.reset_vector() & ~1u);
  }
}

// A stop request (the client's interrupt, a stop signal) ends a long trip back on the way: the core
// stands somewhere in the past before the goal and gdb is told.
TEST(History, AStopRequestCutsATripBackShort) {
  Board b("trio-effects", sim::BoardKind::kTrio);
  b.limits.frames = 300;
  ASSERT_EQ(b.adapter.resume({}), StopReason::kLimit);
  const std::uint64_t here = b.live.instructions();
  EXPECT_EQ(b.adapter.reverse_step(after_polls(2)), StopReason::kInterrupt);
  EXPECT_TRUE(b.adapter.in_the_past());
  EXPECT_EQ(b.live.instructions(), here);  // the live board did not move
  EXPECT_NE(b.adapter.stop_note().find("interrupted"), std::string::npos) << b.adapter.stop_note();
  const std::uint32_t send = b.symbol("SendGSData");
  b.adapter.add_breakpoint(send);
  EXPECT_EQ(b.adapter.reverse_continue(after_polls(2)), StopReason::kInterrupt);
  // Uninterrupted, the same trips arrive.
  EXPECT_EQ(b.adapter.reverse_continue({}), StopReason::kBreakpoint);
  EXPECT_EQ(b.adapter.read_register(15), send);
}

// What gdb writes into the live board belongs to the run: going back shows the value written from
// the write's instruction on and the value before it before; forward again, the write is made at
// its instruction. A register write the same way.
TEST(History, DebuggerWritesArePartOfThePast) {
  Board b("trio-effects", sim::BoardKind::kTrio);
  ASSERT_EQ(b.run_to("SendGSData"), StopReason::kBreakpoint);
  ASSERT_EQ(b.run_to("SendGSData"), StopReason::kBreakpoint);
  const sim::Symbol* gsdata = b.image.find("GSdata");
  ASSERT_NE(gsdata, nullptr);
  const std::uint32_t x = gsdata->address + 4 * 47;
  const std::uint32_t before = b.word(x);
  const std::uint32_t written = before ^ 0x5a5a;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(written), static_cast<std::uint8_t>(written >> 8), 0, 0};
  ASSERT_TRUE(b.adapter.write_memory(x, bytes));
  const std::uint32_t r7 = b.adapter.read_register(7);
  b.adapter.write_register(7, r7 + 0x100);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(b.adapter.step(), StopReason::kStep);
  const std::uint32_t r7_later = b.adapter.read_register(7);

  for (int i = 0; i < 3; ++i) ASSERT_EQ(b.adapter.reverse_step({}), StopReason::kStep);
  ASSERT_TRUE(b.adapter.in_the_past());
  EXPECT_EQ(b.word(x), written) << "at the write's instruction";
  EXPECT_EQ(b.adapter.read_register(7), r7 + 0x100);
  ASSERT_EQ(b.adapter.reverse_step({}), StopReason::kStep);
  EXPECT_EQ(b.word(x), before) << "before the write";
  ASSERT_EQ(b.adapter.step(), StopReason::kStep);
  EXPECT_EQ(b.word(x), written) << "forward again over the write";
  ASSERT_EQ(b.adapter.step(), StopReason::kStep);
  ASSERT_EQ(b.adapter.step(), StopReason::kStep);
  ASSERT_EQ(b.adapter.step(), StopReason::kStep);
  EXPECT_FALSE(b.adapter.in_the_past());
  EXPECT_EQ(b.adapter.read_register(7), r7_later);
}

// At the first instruction there is no past: going back says so and the board stays the live
// one, which a step then moves.
TEST(History, GoingBackAtTheFirstInstructionLeavesThePresent) {
  Board b("trio-effects", sim::BoardKind::kTrio);
  EXPECT_EQ(b.adapter.reverse_continue({}), StopReason::kReplayBegin);
  EXPECT_EQ(b.adapter.reverse_step({}), StopReason::kReplayBegin);
  EXPECT_FALSE(b.adapter.in_the_past());
  EXPECT_TRUE(b.adapter.write_refusal().empty());
  const std::uint32_t pc = b.adapter.read_register(15);
  ASSERT_EQ(b.adapter.step(), StopReason::kStep);
  EXPECT_NE(b.adapter.read_register(15), pc);
  EXPECT_EQ(b.live.instructions(), 1u);
}

}  // namespace

namespace {

std::uint32_t gsdata(const Board& b, int channel) {
  const sim::Symbol* s = b.image.find("GSdata");
  return s ? s->address + 4 * static_cast<std::uint32_t>(channel) : 0;
}

// The same watchpoint set twice is there until its second removal; a third finds none.
TEST(Watchpoints, DuplicatesAreCounted) {
  Board b("trio-effects", sim::BoardKind::kTrio);
  const std::uint32_t x = gsdata(b, 0);
  EXPECT_TRUE(b.adapter.add_watchpoint(gdb::WatchKind::kWrite, x, 4));
  EXPECT_TRUE(b.adapter.add_watchpoint(gdb::WatchKind::kWrite, x, 4));
  EXPECT_TRUE(b.adapter.remove_watchpoint(gdb::WatchKind::kWrite, x, 4));
  b.limits.frames = 200;
  EXPECT_EQ(b.adapter.resume({}), StopReason::kWatchpoint) << "one is left";
  EXPECT_TRUE(b.adapter.remove_watchpoint(gdb::WatchKind::kWrite, x, 4));
  EXPECT_FALSE(b.adapter.remove_watchpoint(gdb::WatchKind::kWrite, x, 4));
  EXPECT_EQ(b.adapter.resume({}), StopReason::kLimit) << "none is left";
}

// A write watchpoint stops only where a store changes the watched value (what gdb shows); an
// access watchpoint on the same word stops at the stores that write it again unchanged too. Set
// after the code has run for a while, both still stop.
TEST(Watchpoints, AWriteWatchpointStopsWhereTheValueChanges) {
  int changes = 0, accesses = 0;
  for (const auto kind : {gdb::WatchKind::kWrite, gdb::WatchKind::kAccess}) {
    Board run("trio-effects", sim::BoardKind::kTrio);
    run.limits.frames = 60;
    ASSERT_EQ(run.adapter.resume({}), StopReason::kLimit);
    run.limits.frames = 400;
    const std::uint32_t x = gsdata(run, 0);
    ASSERT_TRUE(run.adapter.add_watchpoint(kind, x, 4));
    std::uint32_t value = run.word(x);
    int& stops = kind == gdb::WatchKind::kWrite ? changes : accesses;
    while (run.adapter.resume({}) == StopReason::kWatchpoint) {
      ++stops;
      if (kind == gdb::WatchKind::kWrite) {
        EXPECT_NE(run.word(x), value) << "stop " << stops;
      }
      value = run.word(x);
    }
  }
  EXPECT_GT(changes, 0);
  EXPECT_GT(accesses, changes);
}

// A watched peripheral byte that the firmware's stores cover but never change (trio-effects: the
// byte beside the port pair it writes) lets the run reach its frame limit.
TEST(Watchpoints, AnUnchangedPeripheralByteDoesNotStopTheRun) {
  Board b("trio-effects", sim::BoardKind::kTrio);
  ASSERT_EQ(b.run_to("SendDCData"), StopReason::kBreakpoint);
  ASSERT_TRUE(b.adapter.add_watchpoint(gdb::WatchKind::kWrite, 0x40004C23, 1));
  b.limits.frames = 5;
  EXPECT_EQ(b.adapter.resume({}), StopReason::kLimit);
  // A watched byte that changes there stops it: the port's output, the clock and latch lines.
  ASSERT_TRUE(b.adapter.add_watchpoint(gdb::WatchKind::kWrite, 0x40004C42, 1));
  b.limits.frames = 6;
  EXPECT_EQ(b.adapter.resume({}), StopReason::kWatchpoint);
}

}  // namespace

namespace {

// reverse-continue after reverse-continue with a breakpoint hit many times in each stretch of the
// history (LED_Set, 16 calls a frame): each lands on the hit before, the same ones a forward run
// from reset meets, in reverse, while gdb takes the breakpoint out and puts it back between trips.
TEST(History, ReverseContinuesWalkBackThroughEveryHit) {
  Board b("trio-effects", sim::BoardKind::kTrio);
  const std::uint32_t led_set = b.symbol("LED_Set");
  b.limits.frames = 120;
  ASSERT_EQ(b.adapter.resume({}), StopReason::kLimit);
  const std::uint64_t here = b.live.instructions();

  std::vector<std::uint64_t> hits;  // forward from reset, before `here`
  {
    sim::Simulator forward(b.image, sim::BoardKind::kTrio);
    forward.set_idle_goes_on(true);
    forward.add_breakpoint(led_set);
    sim::Limits to_here;
    to_here.frames = 120;
    while (forward.run(to_here) == sim::Stop::kBreakpoint)
      if (forward.instructions() < here) hits.push_back(forward.instructions());
  }
  ASSERT_GT(hits.size(), 200u);

  ASSERT_TRUE(b.adapter.add_breakpoint(led_set));
  for (std::size_t i = 1; i <= 200; ++i) {
    ASSERT_EQ(b.adapter.reverse_continue({}), StopReason::kBreakpoint) << "trip " << i;
    EXPECT_EQ(b.adapter.read_register(15), led_set);
    ASSERT_EQ(b.live.instructions(), here);
    // Where the past board stands: "cycle C, N instructions, ..." from monitor info.
    const std::string info = b.adapter.monitor("info", {});
    const std::size_t comma = info.find(", ");
    ASSERT_NE(comma, std::string::npos) << info;
    EXPECT_EQ(std::stoull(info.substr(comma + 2)), hits[hits.size() - i]) << "trip " << i;
    ASSERT_TRUE(b.adapter.remove_breakpoint(led_set));
    ASSERT_TRUE(b.adapter.add_breakpoint(led_set));
  }
}

}  // namespace
