// Soak: long runs of the looping images in the simulator. Every latched frame must equal the
// reference of the show, pass after pass; no fault; every pass after the first takes exactly as many
// cycles as the one before (nothing drifts or piles up in the simulator over a long run); and the
// stack stays within its budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "images.h"
#include "show_reference.h"
#include "sim/image/elf_image.h"
#include "sim/simulator.h"

namespace {

struct SoakCase {
  const char* image;
  sim::BoardKind board;
  std::uint64_t passes;
  // The frames before the first pass (trio-effects' dot-correction frame), then one pass.
  std::vector<show_reference::Frame> (*reference)();
  std::size_t lead_in;
};

void PrintTo(const SoakCase& c, std::ostream* os) { *os << c.image << " x" << c.passes; }

// Compares each frame as it is latched, so that a long run keeps no frames.
struct FrameChecker {
  std::vector<show_reference::Frame> reference;
  std::size_t lead_in;
  std::size_t pass_length;
  std::uint64_t frames = 0;
  std::uint64_t mismatches = 0;
  std::vector<std::string> first_mismatches;
  std::vector<std::uint64_t> pass_start_cycles;

  FrameChecker(std::vector<show_reference::Frame> frames_of_show, std::size_t lead)
      : reference(std::move(frames_of_show)), lead_in(lead), pass_length(reference.size() - lead) {}

  void operator()(const sim::FrameRecord& f) {
    const std::uint64_t n = frames++;
    const std::size_t at = n < lead_in ? n : lead_in + (n - lead_in) % pass_length;
    if (n >= lead_in && at == lead_in) pass_start_cycles.push_back(f.cycle);
    const auto& want = reference[at];
    const bool same = f.values == want.values && f.effect == want.effect &&
                      (f.kind == chain::FrameKind::kDotCorrection) == want.dot_correction;
    if (same) return;
    if (++mismatches <= 5)
      first_mismatches.push_back("frame " + std::to_string(n) + " (pass frame " + std::to_string(at) +
                                 "): effect " + f.effect + ", want " + want.effect);
  }
};

class Soak : public testing::TestWithParam<SoakCase> {};

TEST_P(Soak, EveryFrameOfEveryPassMatchesTheShow) {
  const SoakCase& c = GetParam();
  const auto image = sim::ElfImage::load(test_support::image_path(c.image));
  sim::Simulator simulator(image, c.board);
  auto checker = std::make_shared<FrameChecker>(c.reference(), c.lead_in);
  simulator.add_frame_listener([checker](const sim::FrameRecord& f) { (*checker)(f); });

  sim::Limits limits;
  limits.passes = c.passes;
  const sim::Stop stop = simulator.run(limits);
  ASSERT_FALSE(simulator.fault().has_value()) << simulator.fault()->cause << " at " << simulator.fault()->where;
  ASSERT_EQ(stop, sim::Stop::kBound) << sim::stop_name(stop);
  EXPECT_EQ(simulator.show().passes_completed(), c.passes);

  EXPECT_EQ(checker->frames, c.lead_in + c.passes * checker->pass_length);
  EXPECT_EQ(checker->mismatches, 0u);
  for (const auto& m : checker->first_mismatches) ADD_FAILURE() << m;

  // The run stops at the start of the pass after the last one; all pass lengths from the second on
  // must be equal to the cycle.
  const auto& starts = checker->pass_start_cycles;
  ASSERT_GE(starts.size(), c.passes);
  for (std::size_t p = 2; p < starts.size(); ++p)
    EXPECT_EQ(starts[p] - starts[p - 1], starts[1] - starts[0]) << "pass " << p - 1;

  const sim::StackUse stack = simulator.stack().use();
  EXPECT_LE(stack.used(), 256u);
  std::printf("%s: %llu passes, %llu frames, %.1f s simulated, %llu cycles a pass, stack %u bytes\n", c.image,
              static_cast<unsigned long long>(c.passes), static_cast<unsigned long long>(checker->frames),
              simulator.seconds(), static_cast<unsigned long long>(starts.size() > 1 ? starts[1] - starts[0] : 0),
              stack.used());
}

INSTANTIATE_TEST_SUITE_P(
    Images, Soak,
    testing::Values(SoakCase{"trio-effects", sim::BoardKind::kTrio, 10, show_reference::trio_effects_start, 1},
                    SoakCase{"duo-effects", sim::BoardKind::kDuo, 10, show_reference::duo_effects_frames, 0},
                    SoakCase{"single-breath", sim::BoardKind::kSingle, 20, show_reference::single_breath_breath, 0}),
    test_support::ImageTestName());

}  // namespace
