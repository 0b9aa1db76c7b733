// Each kind of step failing as it should: its line in the file, where the run stood and what was
// expected against what was found, with the steps before it passing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using test_support::BoardsimRun;
using test_support::ScratchDir;

// Runs boardsim's `test` command on small scenario files whose last step is meant to fail, and
// checks the failure line it prints. Each FailingStep row supplies an image, the YAML of its steps
// and a piece of the expected message. The parameterised test writes the file, works out the line
// of the last step from the text itself, runs the program and looks for the message on that line
// of output. A separate test records a frame log, adds a frame to it and expects the golden
// comparison to fail at the added line.
struct FailingStep {
  // Names the test case and its scratch directory as well, so it must be unique in the table and
  // hold only letters, digits and underscores, as GoogleTest demands of test names.
  const char* name;
  const char* image;
  // Each step must open with two spaces, a dash and a space, because the test finds the last step
  // by that text.
  std::string steps;    // the scenario's steps; the last one fails
  std::string verdict;  // a part of the failure's line after "FILE:LINE: "
};

// GoogleTest finds this overload by argument-dependent lookup; without it a failing case would be
// described by the raw bytes of the struct.
void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.name; }

class ScenarioStepTest : public ::testing::TestWithParam<FailingStep> {};

TEST_P(ScenarioStepTest, FailsAtItsLineSayingWhatItFound) {
  const FailingStep& c = GetParam();
  ScratchDir scratch(std::string("scenario_step_") + c.name);
  const std::string file = scratch.path("steps.yaml");
  const std::string text =
      "image: " + test_support::image_path(c.image) + "\nlimits: {seconds: 30}\nsteps:\n" + c.steps;
  {
    // The inner block closes the stream, which flushes the text to disk before boardsim opens the
    // file.
    std::ofstream out(file);
    out << text;
  }
  // Each match starts at the newline before a step, and the count takes in that newline, so adding
  // 1 gives the step's own line. With two one-line steps the second match counts 4 newlines and
  // gives 5. The loop's `++at` moves past the match, or the search would find the same one
  // forever.
  int last_line = 0;
  for (std::size_t at = 0; (at = text.find("\n  - ", at)) != std::string::npos; ++at)
    last_line =
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at) + 1, '\n')) +
        1;
  const BoardsimRun run =
      test_support::run_boardsim(BOARDSIM, {"test", file}, scratch, std::chrono::seconds(300));
  // Must stop the test here when there is no status, since the next line dereferences the
  // optional.
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 1) << run.out << run.err;
  const std::string prefix = "  " + file + ":" + std::to_string(last_line) + ": ";
  const std::size_t at = run.out.find(prefix);
  // Has to be an assertion that ends the test: `substr` throws when its start is npos.
  ASSERT_NE(at, std::string::npos) << run.out;
  // Cut at the newline so that the verdict must stand on the failing step's own line, not
  // elsewhere in the output. If no newline follows, the count is huge and `substr` stops at the
  // end of the text.
  const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
  EXPECT_NE(line.find(c.verdict), std::string::npos) << line;
}

// Frames count from 0, hence 11 frames so far once frame 10 has latched. Several verdicts break
// off inside a number, such as "failed at 0.1000", leaving the remaining digits unchecked.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScenarioStepTest,
    ::testing::Values(
        FailingStep{"run_to_a_frame_already_latched", "trio-effects",
                    "  - run_to: {frame: 10}\n  - run_to: {frame: 5}\n",
                    "run_to frame 5: failed at 0.048012 s (frame 10, effect breath_fresh_Red): "
                    "frame 5 has latched "
                    "already (11 frames so far)"},
        FailingStep{"run_to_a_moment_already_past", "trio-effects",
                    "  - run_to: {time: 1 s}\n  - run_to: {time: 500 ms}\n", "the run is at 1.000"},
        FailingStep{"run_to_idle_on_a_show_that_never_idles", "trio-effects",
                    "  - run_to: {idle: true, within: 100 ms}\n", "failed at 0.1000"},
        FailingStep{"an_effect_that_does_not_come_in_time", "trio-effects",
                    "  - run_to: {effect: ChasingEffect_Red, within: 1 s}\n",
                    "ChasingEffect_Red did not start by its bound, 1.0000"},
        FailingStep{"an_led_at_a_moment", "trio-effects",
                    "  - expect_led: {led: 0, red: {at_least: 3500}, time: 1.1 s}\n",
                    "LED 0 expected red ≥ 3500, got red 3416"},
        FailingStep{"an_led_in_a_range", "duo-effects",
                    "  - expect_led: {led: 1, red: {between: [0, 100]}, blue: 0, frame: 240}\n",
                    "LED 1 expected red in [0, 100], blue = 0, got red 3416, blue 0 (frame 240"},
        FailingStep{"the_order_of_the_effects", "trio-effects",
                    "  - expect_order: [SendDCData, breath_fresh_Green]\n",
                    "effect 2 of the order: expected breath_fresh_Green, got breath_fresh_Red "
                    "(started 0.00"},
        FailingStep{
            "an_effect_s_length_and_frames", "trio-effects",
            "  - expect_effect: {effect: breath_fresh_Blue, duration: {about: 2.19 s, tolerance: 1 "
            "%}, frames: 480}\n",
            "duration expected 2.19 s ± 1 %, got 2.27"},
        FailingStep{"an_effect_s_frames_only", "single-breath",
                    "  - expect_effect: {effect: breath_fresh, frames: {at_most: 100}}\n",
                    "frames expected ≤ 100, got 121"},
        FailingStep{"the_link_lines", "trio-white",
                    "  - run_to: idle\n  - expect_link: {latch: high, blank: low}\n",
                    "link lines expected latch high, blank low, got latch low, blank low"},
        FailingStep{"the_stack", "trio-effects",
                    "  - run_to: {time: 1 s}\n  - expect_stack: {at_most: 16}\n",
                    "stack use expected at most 16 bytes, got "},
        FailingStep{
            "the_pace", "single-breath",
            "  - run_to: {time: 1 s}\n  - expect_pace: {zero_bit: {cycles: {at_most: 90}}}\n",
            "link pace (most common, edge to edge): 0-bit cycles expected ≤ 90, got 94"},
        FailingStep{"the_pace_before_any_bit", "trio-effects",
                    "  - expect_pace: {one_bit: {instructions: 62}}\n",
                    "1-bit instructions: no bit shifted yet"},
        FailingStep{"a_show_that_does_not_idle", "trio-effects",
                    "  - run_to: {time: 0.5 s}\n  - expect_idle:\n",
                    "the image does not idle: it runs in breath_fresh_Red"},
        FailingStep{"a_golden_log_of_another_image", "trio-effects",
                    "  - run_to: {frame: 3}\n  - expect_golden: {log: " + std::string(SOURCE_DIR) +
                        "/tests/golden/trio-white.jsonl.gz}\n",
                    "compare: differs from"},
        FailingStep{"a_golden_image_of_another_show", "trio-effects",
                    "  - run_to: {frame: 10}\n  - expect_golden: {log: " +
                        test_support::image_path("trio-white") + "}\n",
                    "differs from " + test_support::image_path("trio-white") +
                        " at frame 1; effect: "
                        "breath_fresh_Red (reference: Ini_White)"}),
    [](const ::testing::TestParamInfo<FailingStep>& info) { return std::string(info.param.name); });

// Once the image idles its show is over: a log with a frame more is a difference.
TEST(ScenarioSteps, AGoldenLogThatGoesOnPastAnIdleImageDiffers) {
  ScratchDir scratch("scenario_step_golden_goes_on");
  const std::string log = scratch.path("white.jsonl");
  // Records the image's own log first, so the reference agrees with the later run in every frame
  // but the one appended below.
  const BoardsimRun recorded = test_support::run_boardsim(
      BOARDSIM, {"--batch", "--frames-out", log, test_support::image_path("trio-white")}, scratch,
      std::chrono::seconds(60));
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  std::string last = test_support::read_lines(log).back();
  // The 9 characters replaced are the quoted key, the colon and the digit. The copy thus carries
  // on the numbering after frames 0 and 1; if the text were not found, `replace` would throw.
  last.replace(last.find("\"index\":1"), 9, "\"index\":2");
  // The temporary stream closes at the end of this statement, so the added line, the log's third,
  // is on disk before boardsim reads it.
  std::ofstream(log, std::ios::app) << last << "\n";
  const std::string file = scratch.path("white.yaml");
  std::ofstream(file) << "image: " << test_support::image_path("trio-white")
                      << "\nsteps:\n  - run_to: idle\n  - expect_golden: {log: " << log << "}\n";
  const BoardsimRun run =
      test_support::run_boardsim(BOARDSIM, {"test", file}, scratch, std::chrono::seconds(60));
  // Comparing the optional with 1 also fails when it is empty, so no separate check is needed.
  ASSERT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("  " + file + ":4: expect_golden "), std::string::npos) << run.out;
  EXPECT_NE(
      run.out.find("ended: the run ended after 2 frames (the image idles in a branch to itself at "
                   "exit_loop); the reference goes on (" +
                   log + ":3)"),
      std::string::npos)
      << run.out;
}

}  // namespace
