// boardsim test on bad scenario files: each is one line naming its file, line and column, status
// 2, and nothing runs (no verdict, no report).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using test_support::BoardsimRun;
using test_support::ScratchDir;

// One bad scenario and the error it must give. The name also becomes part of the scratch
// directory's name and of the gtest case's name, so it has to be unique and made of letters,
// digits and underscores.
struct BadFile {
  const char* name;
  std::string text;      // "@IMAGE@" stands for the trio-effects image's path
  std::string position;  // ":LINE:COLUMN: " after the file's name ("" : the file alone)
  std::string message;   // a part of the message
};

std::string with_image(std::string text) {
  const std::string image = test_support::image_path("trio-effects");
  // Each search starts again from the beginning, so the loop ends only because the image's path
  // does not itself contain the placeholder. The 7 is the placeholder's length.
  for (std::size_t at; (at = text.find("@IMAGE@")) != std::string::npos;)
    text.replace(at, 7, image);
  return text;
}

std::string alias_bomb() {
  std::string text =
      "image: @IMAGE@\nsteps:\n  - run_to: {time: 1}\nbomb:\n  a0: &a0 [x, x, x, x, x, x, x, x, "
      "x]\n";
  for (int level = 1; level < 10; ++level) {
    text += "  a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    // The first element gets no separator, so level 1 reads "a1: &a1 [*a0, *a0, ...]".
    for (int k = 0; k < 9; ++k)
      text += std::string(k ? ", " : "") + "*a" + std::to_string(level - 1);
    text += "]\n";
  }
  return text;
}

// gtest finds this overload through the parameter's namespace and prints a case by its name
// instead of the bytes of the struct.
void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }

class ScenarioInputTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(ScenarioInputTest, IsOneLineWithItsPlaceAndNothingRuns) {
  const BadFile& bad = GetParam();
  ScratchDir scratch(std::string("scenario_input_") + bad.name);
  const std::string file = scratch.path("bad.yaml");
  {
    // The inner block closes the stream before boardsim starts, so the whole text is on disk when
    // it is read.
    std::ofstream out(file, std::ios::binary);
    out << with_image(bad.text);
  }
  // A report is asked for so that its absence below means something: without --junit there would
  // be none to miss.
  const BoardsimRun run =
      test_support::run_boardsim(BOARDSIM, {"test", file, "--junit", scratch.path("report.xml")},
                                 scratch, std::chrono::seconds(60));
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 2) << run.err;
  EXPECT_EQ(run.out, "");  // no scenario ran
  EXPECT_FALSE(std::filesystem::exists(scratch.path("report.xml")));
  const std::string prefix = "boardsim: " + file + bad.position;
  // With 0 as its start, rfind can match only at the beginning of the text.
  EXPECT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
  EXPECT_NE(run.err.find(bad.message), std::string::npos) << run.err;
  // The first newline must be the last character, so there is exactly one line. With no output
  // both sides would be npos, but the prefix check fails then.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// Lines and columns count from 1. An unknown key is placed at the key, a bad value at the value:
// in "  - run_to: {tme: 1}" the key starts at column 14, and in "  - run_to: {time: -1 s}" the
// value starts at column 20. The many_megabytes case is a valid scenario followed by a comment of
// 5 << 20 = 5242880 characters, so only its size is wrong. In name_of_two_lines the doubled
// backslash leaves the escape for YAML to turn into a newline, which the message shows as \x0a.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, ScenarioInputTest,
    ::testing::Values(
        BadFile{"unknown_key",
                "image: @IMAGE@\nsteps:\n  - run_to: {time: 1}\nlimts: {seconds: 2}\n",
                ":4:1: ", "unknown key \"limts\"; did you mean limits?"},
        BadFile{"unknown_step_key", "image: @IMAGE@\nsteps:\n  - run_to: {tme: 1}\n",
                ":3:14: ", "unknown key \"tme\"; did you mean time?"},
        BadFile{"unknown_step", "image: @IMAGE@\nsteps:\n  - expect_leds: {led: 1, red: 0}\n",
                ":3:5: ", "unknown step \"expect_leds\"; did you mean expect_led?"},
        BadFile{
            "wrong_type", "image: @IMAGE@\nsteps:\n  - expect_led: {led: three, red: 0}\n",
            ":3:23: ", "expect_led: led: expected a whole number from 0 to 1000, got \"three\""},
        BadFile{"wrong_shape", "image: @IMAGE@\nsteps: {run_to: idle}\n",
                ":2:8: ", "steps: expected a list"},
        BadFile{"missing_image", "image: nowhere/none.elf\nsteps:\n  - run_to: idle\n",
                ":1:8: ", "none.elf: no such file"},
        BadFile{"no_image", "steps:\n  - run_to: idle\n", ":1:1: ", "no image"},
        BadFile{"negative_time", "image: @IMAGE@\nsteps:\n  - run_to: {time: -1 s}\n",
                ":3:20: ", "a moment from 0 s"},
        BadFile{"endless_time",
                "image: @IMAGE@\nlimits: {seconds: .inf}\nsteps:\n  - run_to: idle\n",
                ":2:19: ", "is not a finite number"},
        BadFile{"endless_within",
                "image: @IMAGE@\nsteps:\n  - run_to: {effect: ChasingEffect_Red, within: 1e400}\n",
                ":3:49: ", "is not a finite number"},
        BadFile{"time_past_limit",
                "image: @IMAGE@\nlimits: {seconds: 2}\nsteps:\n  - run_to: {time: 3 s}\n",
                ":4:20: ", "beyond the file's limit of 2 s"},
        BadFile{"unknown_effect", "image: @IMAGE@\nsteps:\n  - run_to: {effect: breath_fresh_Rd}\n",
                ":3:22: ",
                "the image has no effect \"breath_fresh_Rd\"; did you mean breath_fresh_Red?"},
        BadFile{"led_beyond_board", "image: @IMAGE@\nsteps:\n  - expect_led: {led: 16, red: 0}\n",
                ":3:23: ", "the trio board has LEDs 0 to 15, not 16"},
        BadFile{"wait_without_bound", "image: @IMAGE@\nsteps:\n  - wait_until: {led: 1, red: 5}\n",
                ":3:17: ", "needs within"},
        BadFile{"golden_log_missing",
                "image: @IMAGE@\nsteps:\n  - expect_golden: {log: none.jsonl}\n",
                ":3:26: ", "none.jsonl: no such file"},
        BadFile{"board_contradicted", "image: @IMAGE@\nboard: duo\nsteps:\n  - run_to: idle\n",
                ":2:8: ", "the image is for the trio board, not the duo board"},
        BadFile{"alias_bomb", alias_bomb(), ":", "more than 64 aliases"},
        BadFile{"deep_nesting", "image: @IMAGE@\nsteps: " + std::string(100000, '[') + "\n",
                ":2:", "nested more than 32 deep"},
        BadFile{"many_megabytes",
                "image: @IMAGE@\nsteps:\n  - run_to: idle\n" + std::string(5 << 20, '#') + "\n",
                ": ", "bytes; a scenario file has at most 1048576 bytes"},
        BadFile{"duplicate_key", "image: @IMAGE@\nsteps:\n  - run_to: {time: 1, time: 2}\n",
                ":3:23: ", "a second key \"time\" in the same map"},
        BadFile{"two_documents", "image: @IMAGE@\nsteps:\n  - run_to: idle\n---\nimage: x\n",
                ":4:1: ", "more than one document"},
        BadFile{"name_of_two_lines", "image: @IMAGE@\nname: \"one\\ntwo\"\nsteps:\n  - run_to: idle\n", ":2:7: ",
                "name: \"one\\x0atwo\" is not one line of UTF-8 text"},
        BadFile{"name_not_utf8", "image: @IMAGE@\nname: a\xff\nsteps:\n  - run_to: idle\n", ":2:7: ",
                "is not one line of UTF-8 text"},
        BadFile{"not_yaml", "image: @IMAGE@\nsteps: [run_to\n", ":", "end of sequence"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// A file that does not exist is an input error too, and stops the others from running.
TEST(ScenarioInput, AMissingFileStopsEveryFile) {
  ScratchDir scratch("scenario_input_missing");
  const std::string good = scratch.path("good.yaml");
  {
    std::ofstream out(good);
    out << with_image("image: @IMAGE@\nsteps:\n  - run_to: {time: 0.1}\n");
  }
  const std::string missing = scratch.path("missing.yaml");
  // The good file comes first, so an empty output shows that the missing one was noticed before
  // the first scenario ran, not when its turn came.
  const BoardsimRun run = test_support::run_boardsim(BOARDSIM, {"test", good, missing}, scratch,
                                                     std::chrono::seconds(60));
  ASSERT_TRUE(run.status.has_value());
  EXPECT_EQ(*run.status, 2);
  EXPECT_EQ(run.out, "");
  // There is no text to point into, so the message has no line or column. Comparing all of it also
  // rules out a second line.
  EXPECT_EQ(run.err, "boardsim: " + missing + ": No such file or directory\n");
}

}  // namespace

namespace {

// A report is never one of the inputs: the scenario file and its image stay as they were.
TEST(ScenarioInput, AReportOverAnInputIsRefused) {
  ScratchDir scratch("scenario_input_report_over_input");
  const std::string file = scratch.path("good.yaml");
  // Kept to compare with the file after each run, since the cases share one scenario file.
  const std::string text = with_image("image: @IMAGE@\nsteps:\n  - run_to: {time: 0.1}\n");
  {
    std::ofstream out(file);
    out << text;
  }
  // The first two cases aim a report at the scenario and at its image. The third gives both
  // reports the same new path, and the error names the second option, --tap.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--junit", file}, "boardsim: --junit " + file + ": is an input of the run\n"},
      {{"--tap", test_support::image_path("trio-effects")},
       "boardsim: --tap " + test_support::image_path("trio-effects") +
           ": is an input of the run\n"},
      {{"--junit", scratch.path("r"), "--tap", scratch.path("r")},
       "boardsim: --tap " + scratch.path("r") + ": is another output too\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"test", file};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const BoardsimRun run =
        test_support::run_boardsim(BOARDSIM, args, scratch, std::chrono::seconds(60));
    ASSERT_TRUE(run.status.has_value());
    EXPECT_EQ(*run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(test_support::read_text(file), text);
    // Matters for the third case, where neither of the two reports may have been created before
    // the clash was found.
    EXPECT_FALSE(std::filesystem::exists(scratch.path("r")));
  }
}

// Stopped by a signal, the run has shown nothing: the signal's status, and no report claims more.
TEST(ScenarioInput, AStopSignalEndsTheRunWithItsStatusAndNoReport) {
  ScratchDir scratch("scenario_input_signal");
  const std::string file = scratch.path("long.yaml");
  {
    std::ofstream out(file);
    // The limit has to lie above the 590 s target, as a time past the limit is refused as bad
    // input and the run would end before the signal. The long simulated time keeps boardsim busy
    // until then.
    out << with_image(
        "image: @IMAGE@\nlimits: {seconds: 600}\nsteps:\n  - run_to: {time: 590 s}\n");
  }
  const std::string report = scratch.path("report.xml");
  // Started as a child rather than through run_boardsim, since the test needs its process id while
  // it is still running.
  test_support::ChildProcess child({BOARDSIM, "test", file, "--junit", report}, scratch.path("out"),
                                   scratch.path("err"));
  // Once boardsim catches SIGTERM (its handlers are set up just before the first scenario runs).
  const auto catches_sigterm = [&] {
    std::ifstream status("/proc/" + std::to_string(child.pid()) + "/status");
    // SigCgt is a hexadecimal mask of caught signals in which signal n is bit n - 1. SIGTERM is
    // 15, so bit 14 (0x4000) is tested; substr(7) drops the label and std::stoull skips the tab
    // after it.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0)
        return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    // Also the answer when the status file cannot be read, for instance because the child is gone.
    return false;
  };
  // Polls for at least 3000 * 10 ms = 30 s before giving up. A SIGTERM sent before the handler is
  // in place would kill the child by default, without the message and status expected below.
  for (int i = 0; i < 3000 && !catches_sigterm(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(catches_sigterm());
  ::kill(child.pid(), SIGTERM);
  const std::optional<int> status = child.wait(std::chrono::seconds(60));
  ASSERT_TRUE(status.has_value());
  // 128 + 15 = 143.
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_EQ(test_support::read_text(scratch.path("err")),
            "boardsim: test: stopped by SIGTERM; no report written\n");
}

}  // namespace
