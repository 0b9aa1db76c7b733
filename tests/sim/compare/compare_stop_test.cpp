// A compare run stops as soon as its stop predicate says so, whether the run is advancing or a
// reference image is running to its next frame: so that a signal can end either at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "compare/compare_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

TEST(CompareStop, ThePredicateStopsTheRunAndTheReferenceImage) {
  const test_support::ScratchDir scratch("compare_stop");
  // Without symbols, the trio image run on the duo board: a reference that never latches.
  const std::string silent = scratch.path("silent.elf");
  ASSERT_EQ(std::system((std::string(ARM_STRIP) + " -o " + silent + " " +
                         test_support::image_path("trio-effects"))
                            .c_str()),
            0);
  const struct {
    const char* name;
    const char* image;
    sim::BoardKind board;
    std::string reference;
    sim::Limits limits;
    bool frames_compared;  // before the stop
  } rows[] = {
      {"the run, against its golden log", "trio-effects", sim::BoardKind::kTrio,
       std::string(SOURCE_DIR) + "/tests/golden/trio-effects.jsonl.gz", sim::Limits{{}, 1, {}, {}},
       true},
      // Within a time limit that it would take minutes to reach: no stall, only the predicate.
      {"a reference image that never latches", "duo-effects", sim::BoardKind::kDuo, silent,
       sim::Limits{{}, {}, {}, 60.0}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const sim::ElfImage image = sim::ElfImage::load(test_support::image_path(row.image));
    sim::Simulator simulator(image, row.board);
    const std::unique_ptr<compare::FrameSource> reference =
        compare::open_reference(row.reference, simulator.board(), row.limits);
    compare::Comparison comparison(*reference, {});
    int polls = 0;
    const compare::ComparedRun run = compare::run_compared(simulator, row.limits, comparison, true,
                                                           [&polls] { return ++polls >= 20; });
    EXPECT_EQ(run.stop, sim::Stop::kInterrupted);
    EXPECT_FALSE(run.difference);
    EXPECT_EQ(polls, 20);
    EXPECT_EQ(comparison.equal_frames() > 0, row.frames_compared) << comparison.equal_frames();
  }
}

}  // namespace
