// The verdict on hand-made frames of the single board (8 LEDs, channels 3n, 3n+1, 3n+2): which
// LEDs were wrong for how long, and where the show recovers.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

#include "inject/verdict.h"
#include "sim/board/board_profile.h"

namespace {

// Feeds hand-made runs to a VerdictBuilder and checks the verdict it returns. The builder pulls
// fault-free frames through the fixture's callback, while each test pushes the run's own frames
// and then calls finish. A fault is announced with applied before the frame whose index it names.
// Frames are padded with zeros to 24 channels, so a test writes only the leading values.
sim::FrameRecord gs(std::uint64_t index, double at, std::vector<int> values) {
  values.resize(24, 0);
  return {index, index * 1000, at, chain::FrameKind::kGrayscale, std::move(values), "effect"};
}

// The callback holds `this`, so a Fixture must stay where it was built: a copy's builder would
// still read the original's frames.
struct Fixture {
  explicit Fixture(std::vector<sim::FrameRecord> fault_free)
      : reference(std::move(fault_free)),
        builder(sim::profile(sim::BoardKind::kSingle), [this]() -> std::optional<sim::FrameRecord> {
          if (next < reference.size()) return reference[next++];
          return std::nullopt;
        }) {}
  std::vector<sim::FrameRecord> reference;
  // Declared before the builder, so it is already 0 if the builder's constructor pulls a frame.
  std::size_t next = 0;
  inject::VerdictBuilder builder;
};

inject::Applied at(std::uint64_t frame, double seconds) { return {0, 0, seconds, frame, {}, {}}; }

// Frame 1 has LED 0 and LED 1 wrong, frame 2 only LED 1, frame 3 is right: LED 0 was wrong from
// frame 1 to frame 2, LED 1 from frame 1 to frame 3.
TEST(Verdict, TellsEachLedsWrongTimeAndTheFrameOfRecovery) {
  Fixture f({gs(0, 0.0, {1}), gs(1, 1.0, {2, 0, 0, 3}), gs(2, 3.0, {4, 0, 0, 5}), gs(3, 6.0, {6}), gs(4, 10.0, {7})});
  f.builder.applied(at(1, 0.5), inject::Kind::kFlipData, true);
  // Channel 3 is LED 1's first: frame 1 has 9 for 2 and 8 for 3, frame 2 only 8 for 5.
  const std::vector<sim::FrameRecord> run = {gs(0, 0.0, {1}), gs(1, 1.0, {9, 0, 0, 8}), gs(2, 3.0, {4, 0, 0, 8}),
                                             gs(3, 6.0, {6}), gs(4, 10.0, {7})};
  for (const auto& frame : run) f.builder.frame(frame);
  const inject::Verdict v = f.builder.finish(12.0, std::nullopt);
  ASSERT_EQ(v.outcome, inject::Verdict::Outcome::kRecovers);
  EXPECT_EQ(*v.first_wrong, 1u);
  EXPECT_EQ(*v.recovered_at, 3u);
  EXPECT_DOUBLE_EQ(v.recovered_seconds - v.fault_seconds, 5.5);
  ASSERT_EQ(v.leds.size(), 2u);
  EXPECT_EQ(v.leds[0].led, 0);
  EXPECT_EQ(v.leds[0].frames, 1u);
  // A wrong value counts until the next frame's time: from 1.0 to 3.0 here, from 1.0 to 6.0 for
  // LED 1.
  EXPECT_DOUBLE_EQ(v.leds[0].seconds, 2.0);
  EXPECT_EQ(v.leds[1].led, 1);
  EXPECT_EQ(v.leds[1].frames, 2u);
  EXPECT_DOUBLE_EQ(v.leds[1].seconds, 5.0);
  std::ostringstream out;
  inject::print_verdict(out, v, sim::profile(sim::BoardKind::kSingle));
  EXPECT_EQ(out.str(),
            "verdict: recovers at frame 3, 2 frames and 5.500000 s after the fault\n"
            "  wrong: LED 0 for 2.000000 s, over 1 frame\n"
            "  wrong: LED 1 for 5.000000 s, over 2 frames\n");
}

TEST(Verdict, OutcomesAtTheEnd) {
  const std::vector<sim::FrameRecord> fault_free = {gs(0, 0.0, {1}), gs(1, 1.0, {2}), gs(2, 2.0, {3})};
  struct Case {
    const char* name;
    std::vector<sim::FrameRecord> run;
    std::optional<sim::Fault> fault;
    inject::Verdict::Outcome outcome;
  } cases[] = {
      {"equal throughout", fault_free, std::nullopt, inject::Verdict::Outcome::kUnchanged},
      {"wrong at the last frame", {gs(0, 0.0, {1}), gs(1, 1.0, {2}), gs(2, 2.0, {5})}, std::nullopt,
       inject::Verdict::Outcome::kStaysWrong},
      {"wrong, then right, then wrong", {gs(0, 0.0, {9}), gs(1, 1.0, {2}), gs(2, 2.0, {5})}, std::nullopt,
       inject::Verdict::Outcome::kStaysWrong},
      {"the firmware faulted", {gs(0, 0.0, {1})}, sim::Fault{"undefined instruction", 0x100, "main"},
       inject::Verdict::Outcome::kFirmwareFaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since the read position and the builder's state carry over from
    // frame to frame.
    Fixture f(fault_free);
    f.builder.applied(at(0, 0.0), inject::Kind::kExtraEdge, true);
    for (const auto& frame : c.run) f.builder.frame(frame);
    EXPECT_EQ(f.builder.finish(3.0, c.fault).outcome, c.outcome);
  }
}

// Past the fault-free run's end (a restarted show outlasts it) nothing is compared, and the
// verdict says where comparing stopped.
TEST(Verdict, StopsComparingWhereTheFaultFreeRunEnds) {
  Fixture f({gs(0, 0.0, {1}), gs(1, 1.0, {2})});
  f.builder.frame(gs(0, 0.0, {1}));
  f.builder.applied(at(1, 0.5), inject::Kind::kBrownOut, false);
  // The restarted show begins again at frame 1, so its {1} and {2} match fault-free frames 0 and
  // 1; by index, {1} against {2} would be wrong. Frame 3 has no counterpart, so its 8 does not
  // change the outcome.
  for (const auto& frame : {gs(1, 1.0, {1}), gs(2, 2.0, {2}), gs(3, 3.0, {8})}) f.builder.frame(frame);
  const inject::Verdict v = f.builder.finish(4.0, std::nullopt);
  EXPECT_EQ(v.restarts, std::vector<std::uint64_t>{1});
  ASSERT_TRUE(v.compared_until);
  EXPECT_EQ(*v.compared_until, 3u);
  EXPECT_EQ(v.outcome, inject::Verdict::Outcome::kUnchanged);
}

}  // namespace
