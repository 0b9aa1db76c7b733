// A scenario's injected faults and its expect_recovery step: the frame the show recovers at, worked
// out from the fault-free run's frame log, passes the bound that admits it and fails the one frame
// tighter, at the step's line with what it found.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using test_support::BoardsimRun;
using test_support::ScratchDir;

BoardsimRun boardsim(const std::vector<std::string>& args, const ScratchDir& scratch) {
  return test_support::run_boardsim(BOARDSIM, args, scratch, std::chrono::minutes(5));
}

std::string seconds_text(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6fs", s);
  return text;
}

TEST(ScenarioRecovery, TheDataLineStuckHighRecoversWithTheFirstFrameShiftedAfterIt) {
  ScratchDir scratch("scenario_recovery");
  const std::string image = test_support::image_path("trio-effects");
  const std::string log = scratch.path("clean.jsonl");
  ASSERT_EQ(boardsim({image, "--seconds", "2", "--frames-out", log}, scratch).status, 0);
  std::vector<double> latched;
  {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) latched.push_back(nlohmann::json::parse(line)["time_s"]);
  }
  // The line is held high from 2 ms before frame `first` latches (the end of its bits, shifted
  // while it is held) until 2 ms before frame `last` latches (the start of its bits). Every frame
  // from `first` to `last` has bits stuck high where the fault-free frame has low ones (no channel
  // is at full scale), and frame `last + 1` is shifted wholly after the release.
  const std::size_t first = 300, last = 340;
  ASSERT_GT(latched.size(), last + 2);
  const double from = latched[first] - 0.002, until = latched[last] - 0.002;
  ASSERT_GT(from, latched[first - 1]);
  ASSERT_GT(until, latched[last - 1] + 0.0001) << "the release comes while frame " << last << " is shifted";
  const std::uint64_t frames = last + 1 - first;

  const std::string fault = "stuck:line=data,level=1,from=" + seconds_text(from) + ",until=" + seconds_text(until);
  const std::string run_to = "      - run_to: {time: " + std::to_string(latched[last + 1] + 0.05) + "}\n";
  const std::string file = scratch.path("recovery.yaml");
  {
    std::ofstream out(file);
    out << "image: " << image << "\nlimits: {seconds: 3}\nscenarios:\n"
        << "  - name: admitted\n    inject: [\"" << fault << "\"]\n    steps:\n"
        << run_to << "      - expect_recovery: {frames: {at_most: " << frames << "}}\n"
        << "  - name: one frame tighter\n    inject: [\"" << fault << "\"]\n    steps:\n"
        << run_to << "      - expect_recovery: {frames: {at_most: " << frames - 1 << "}}\n";
  }
  const BoardsimRun r = boardsim({"test", file}, scratch);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("ok   " + file + ": admitted (2 steps passed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FAIL " + file + ": one frame tighter"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  " + file + ":13: expect_recovery frames ≤ " + std::to_string(frames - 1) + ": failed at "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("recovered at frame " + std::to_string(last + 1) + ", " + std::to_string(frames) +
                       " frames and "),
            std::string::npos)
      << r.out;
}

}  // namespace
