// Each part of the machine saves and restores its whole state: every member of every State is
// changed, restored and must come back through save(). A member that a restore leaves out comes
// back unchanged and fails here, whether or not a run would show it; a member added to a State
// later is walked and checked with the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "chain/driver_chain.h"
#include "chip/memory_map.h"
#include "sim/machine/access_log.h"
#include "sim/timing/block_clock.h"
#include "sim/board/board_profile.h"
#include "sim/machine/clock_system.h"
#include "sim/machine/flash_read_control.h"
#include "sim/run/frame_recorder.h"
#include "sim/run/link_cost.h"
#include "sim/machine/pin_router.h"
#include "sim/run/run_control.h"
#include "sim/machine/saved_state.h"
#include "sim/run/show_tracker.h"
#include "sim/simulator.h"
#include "sim/machine/system_control.h"
#include "sim/machine/system_peripherals.h"
#include "sim/timing/time_base.h"
#include "sim/machine/watchdog.h"
#include "state_fields.h"
#include "synthetic_image.h"

namespace {

// Each model hands out its State member itself: save() cannot be a copy of some members only.
static_assert(sim::WholeState<sim::AccessLog>);
static_assert(sim::WholeState<sim::BlockClock>);
static_assert(sim::WholeState<sim::ClockSystem>);
static_assert(sim::WholeState<sim::FlashReadControl>);
static_assert(sim::WholeState<sim::FrameRecorder>);
static_assert(sim::WholeState<sim::LinkCost>);
static_assert(sim::WholeState<sim::PinRouter>);
static_assert(sim::WholeState<sim::RunControl>);
static_assert(sim::WholeState<sim::ShowTracker>);
static_assert(sim::WholeState<sim::SystemControl>);
static_assert(sim::WholeState<sim::SystemControlBlock>);
static_assert(sim::WholeState<sim::TimeBase>);
static_assert(sim::WholeState<sim::Watchdog>);
static_assert(sim::WholeState<chain::DriverChain>);

template <class Model>
testing::AssertionResult restores_every_member(Model& model) {
  typename Model::State changed = model.save();
  sim_test::change_every_member(changed);
  model.restore(changed);
  const typename Model::State back = model.save();
  if (sim_test::same_members(back, changed)) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "a member of the state did not come back from restore()";
}

// A model whose restore copies its state member by member and leaves the newest one out: the
// check above must catch it.
class ForgetfulModel {
 public:
  struct State {
    std::uint32_t level = 0;
    bool on = false;
    std::uint64_t added_later = 0;
  };
  const State& save() const { return state_; }
  void restore(const State& s) {
    state_.level = s.level;
    state_.on = s.on;
  }

 private:
  State state_;
};

TEST(SavedState, TheCheckCatchesAMemberLeftOutOfRestore) {
  ForgetfulModel forgetful;
  EXPECT_FALSE(restores_every_member(forgetful));
}

TEST(SavedState, EveryModelRestoresEveryMemberOfItsState) {
  sim::AccessLog log;
  EXPECT_TRUE(restores_every_member(log));
  sim::Watchdog watchdog(log, chip::memory_map::kWatchdogPage);
  EXPECT_TRUE(restores_every_member(watchdog));
  sim::ClockSystem clock_system(log, chip::memory_map::kClockSystemPage);
  EXPECT_TRUE(restores_every_member(clock_system));
  sim::FlashReadControl flash_read_control(log, chip::memory_map::kFlashControlPage);
  EXPECT_TRUE(restores_every_member(flash_read_control));
  sim::SystemControlBlock scb(log, chip::memory_map::kScbPage);
  EXPECT_TRUE(restores_every_member(scb));
  sim::SystemControl sysctl(log, chip::memory_map::kSysctlPage);
  EXPECT_TRUE(restores_every_member(sysctl));
  sim::SystemPeripherals system;
  EXPECT_TRUE(restores_every_member(system));

  sim::BlockClock clock([](std::uint32_t, std::span<std::uint8_t>) {}, [](const sim::Block&) { return 0u; },
                        {0, 0});
  EXPECT_TRUE(restores_every_member(clock));
  sim::PinRouter router(sim::profile(sim::BoardKind::kTrio));
  EXPECT_TRUE(restores_every_member(router));
  sim::LinkCost link_cost;
  EXPECT_TRUE(restores_every_member(link_cost));
  for (const auto kind : {chain::DriverKind::kSixteenChannel, chain::DriverKind::kTwentyFourChannel}) {
    chain::DriverChain driver_chain(kind, 2);
    EXPECT_TRUE(restores_every_member(driver_chain));
  }

  const auto image = sim_test::image(sim_test::Code().branch_to_self());
  sim::ShowTracker show(image);
  EXPECT_TRUE(restores_every_member(show));
  sim::TimeBase time(48'000'000);
  EXPECT_TRUE(restores_every_member(time));
  chain::DriverChain latching(chain::DriverKind::kSixteenChannel, 1);
  sim::FrameRecorder frames(show, time, latching);
  EXPECT_TRUE(restores_every_member(frames));
}

// The whole machine, part by part (the port page and the pages' copies in the engine included):
// every member of every part's State but the core's changes and comes back. The core's state is
// the engine's context, which only the engine reads, and the memory, whose bytes all change here.
TEST(SavedState, TheMachineRestoresEveryMemberOfEveryPart) {
  const auto image = sim_test::image(sim_test::Code().nops(8).branch_to_self());
  sim::Simulator s(image, sim::BoardKind::kTrio);
  ASSERT_EQ(s.run({}), sim::Stop::kIdle);
  sim::Snapshot changed = s.save();
  [&]<std::size_t... I>(std::index_sequence<0, I...>) {
    (sim_test::change_every_member(std::get<I>(changed)), ...);
  }(std::make_index_sequence<std::tuple_size_v<sim::Snapshot>>{});
  for (auto& region : std::get<sim::Cpu::State>(changed).ram)
    for (auto& byte : region) ++byte;

  s.restore(changed);
  const sim::Snapshot back = s.save();
  const auto expect_same = [](std::size_t part, const auto& restored, const auto& saved) {
    EXPECT_TRUE(sim_test::same_members(restored, saved)) << "part " << part << " of the snapshot";
  };
  [&]<std::size_t... I>(std::index_sequence<0, I...>) {
    (expect_same(I, std::get<I>(back), std::get<I>(changed)), ...);
  }(std::make_index_sequence<std::tuple_size_v<sim::Snapshot>>{});
  EXPECT_TRUE(sim_test::same_members(std::get<sim::Cpu::State>(back).ram, std::get<sim::Cpu::State>(changed).ram));
}

}  // namespace
