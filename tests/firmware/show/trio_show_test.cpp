// trio-effects from reset: one dot-correction frame, then the thirteen effects in order, for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "show_recording.h"
#include "show_reference.h"

int image_main();

namespace {

using namespace show_reference;

TEST(TrioEffectsShow, DotCorrectionOnceThenPassAfterPassOfTheThirteenEffects) {
  constexpr std::size_t kPassFrames = 4484;
  const Timeline pass = trio_effects_pass();
  ASSERT_EQ(pass.frames.size(), kPassFrames) << "reference";

  // One whole pass and the first effect of the next.
  const Timeline next_red = single_colour_breath(kRed, 239);
  const Recording r = record(kTrioEffects, [] { image_main(); },
                             kPassFrames + next_red.frames.size());

  ASSERT_EQ(r.dot_corrections.size(), 1u);
  EXPECT_EQ(r.dot_correction_at[0], 0u);  // before any grayscale frame
  EXPECT_EQ(r.dot_corrections[0], std::vector<int>(48, 60));

  const auto& frames = r.timeline.frames;
  ASSERT_EQ(frames.size(), kPassFrames + next_red.frames.size());
  EXPECT_EQ(frames[0], Leds{});  // breath_fresh_Red opens dark
  EXPECT_TRUE(same_frames(frames, pass.frames));
  EXPECT_TRUE(same_frames(frames, next_red.frames, kPassFrames));

  // 81 pauses of 250,000 cycles, all within the pass (breath_fresh_Red has none).
  EXPECT_EQ(r.timeline.pauses, pass.pauses);
  EXPECT_EQ(r.timeline.pauses.size(), 81u);
  EXPECT_TRUE(std::all_of(r.timeline.pauses.begin(), r.timeline.pauses.end(),
                          [](const Pause& p) { return p.cycles == 250'000; }));
}

}  // namespace
