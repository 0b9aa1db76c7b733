// duo-effects from reset: no dot correction; each pass darkens the LEDs, plays the single-colour
// breaths, darkens again, then the chases with Custom and Wait twice and the colour-changing breath
// between them.
#include <gtest/gtest.h>

#include <vector>

#include "show_recording.h"
#include "show_reference.h"

int image_main();

namespace {

using namespace show_reference;

std::size_t count_pauses(const std::vector<Pause>& pauses, std::uint32_t cycles) {
  std::size_t n = 0;
  for (const Pause& p : pauses) n += p.cycles == cycles ? 1 : 0;
  return n;
}

TEST(DuoEffectsShow, PassAfterPassWithTheBlankingFramesAndDoubledChases) {
  constexpr std::size_t kPassFrames = 4518;
  const Timeline pass = duo_effects_pass();
  ASSERT_EQ(pass.frames.size(), kPassFrames) << "reference";

  // One whole pass and the start of the next: its dark frame and breath_fresh_Red.
  Timeline next_start = dark_frame();
  next_start.then(single_colour_breath(kRed, 239));
  const Recording r = record(kDuoEffects, [] { image_main(); },
                             kPassFrames + next_start.frames.size());

  EXPECT_TRUE(r.dot_corrections.empty());
  const auto& frames = r.timeline.frames;
  ASSERT_EQ(frames.size(), kPassFrames + next_start.frames.size());
  EXPECT_TRUE(same_frames(frames, pass.frames));
  EXPECT_TRUE(same_frames(frames, next_start.frames, kPassFrames));

  // 80 pauses of 1,000,000 after the constant-pattern chase steps, 34 of 250,000: 32 after the
  // waiting chase steps and two in the colour-changing breath, after its frames 512 and 1,024.
  EXPECT_EQ(r.timeline.pauses, pass.pauses);
  EXPECT_EQ(r.timeline.pauses.size(), 114u);
  EXPECT_EQ(count_pauses(r.timeline.pauses, 1'000'000), 80u);
  EXPECT_EQ(count_pauses(r.timeline.pauses, 250'000), 34u);
  const std::size_t colour_breath_start = 1 + 3380 + 1 + 5 * 16;
  EXPECT_EQ(r.timeline.pauses[80], (Pause{colour_breath_start + 512, 250'000}));
  EXPECT_EQ(r.timeline.pauses[81], (Pause{colour_breath_start + 1024, 250'000}));
}

}  // namespace
