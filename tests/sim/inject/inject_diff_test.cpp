// --inject and the whole-show diff, as users run them: `boardsim diff` with faults on its NEW side,
// and a run's verdict naming the effects its faults changed. Each expectation is worked out from the
// fault-free run's frame log, written by the test.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

struct Frame {
  std::string kind, effect;
  std::vector<int> values;
};

// The fault-free run of `image` (one show pass), from its frame log.
std::vector<Frame> fault_free(const std::string& image, const ScratchDir& scratch) {
  const std::string log = scratch.path("clean.jsonl");
  const BoardsimRun r = boardsim({test_support::image_path(image), "--frames-out", log}, scratch);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<Frame> frames;
  std::istringstream in(test_support::read_text(log));
  for (std::string line; std::getline(in, line);) {
    const nlohmann::json j = nlohmann::json::parse(line);
    frames.push_back({j["kind"], j["effect"], j["values"].get<std::vector<int>>()});
  }
  return frames;
}

// The first grayscale frame from `from` on that lights something, inside its effect (the frames
// either side are the same effect's), so that a fault in it changes that frame and that effect.
std::size_t lit_frame(const std::vector<Frame>& frames, std::size_t from) {
  for (std::size_t i = from; i + 1 < frames.size(); ++i) {
    const Frame& f = frames[i];
    bool lit = false;
    for (int v : f.values) lit = lit || v != 0;
    if (f.kind == "gs" && lit && frames[i - 1].effect == f.effect && frames[i + 1].effect == f.effect &&
        frames[i + 1].kind == "gs")
      return i;
  }
  ADD_FAILURE() << "no lit grayscale frame from " << from;
  return from;
}

// Whether `a` and `b` differ in exactly one bit.
bool one_bit_apart(int a, int b) {
  const unsigned d = static_cast<unsigned>(a ^ b);
  return d != 0 && (d & (d - 1)) == 0;
}

// One data bit inverted in a frame in the middle of an effect, the same image on both sides: the diff
// finds that effect changed in that one frame, by one bit of one channel, and every other effect
// equal; the verdict before it says the show recovers with the next frame. Reruns write the same
// text, JSON and page, byte for byte.
TEST(InjectDiff, OneFlippedBitChangesOneFrameOfItsEffectOnly) {
  ScratchDir scratch("inject_diff_flip");
  const std::vector<Frame> clean = fault_free("trio-effects", scratch);
  const std::size_t n = lit_frame(clean, 300);
  const std::string fault = "flip-data:frame=" + std::to_string(n) + ",bit=100";
  const std::string image = test_support::image_path("trio-effects");

  std::vector<std::vector<std::string>> outputs;
  for (int run = 0; run < 2; ++run) {
    const BoardsimRun r = boardsim({"diff", image, image, "--inject", fault, "--json", scratch.path("d.json"),
                                    "--report", scratch.path("d.html")},
                                   scratch);
    EXPECT_EQ(r.status, 4) << r.err;
    outputs.push_back({r.out, test_support::read_text(scratch.path("d.json")), test_support::read_text(scratch.path("d.html"))});
  }
  EXPECT_EQ(outputs[0], outputs[1]) << "a rerun must write the same outputs";

  const std::string& out = outputs[0][0];
  EXPECT_EQ(out.rfind("injected: " + fault + " at ", 0), 0u) << out;
  EXPECT_NE(out.find("\nverdict: recovers at frame " + std::to_string(n + 1) + ", 1 frame and "), std::string::npos)
      << out;
  EXPECT_LT(out.find("\nverdict: "), out.find("\ndiff: ")) << "the faults come before the diff";

  const nlohmann::json d = nlohmann::json::parse(outputs[0][1]);
  EXPECT_FALSE(d["equal"]);
  // The JSON carries the faults too: where each took effect, and the text report's lines of them.
  ASSERT_EQ(d["faults"]["injected"].size(), 1u) << d["faults"].dump();
  const nlohmann::json& injected = d["faults"]["injected"][0];
  EXPECT_EQ(injected["fault"], fault);
  EXPECT_EQ(injected["frame"], n);
  EXPECT_TRUE(injected["released_s"].is_null());
  std::string summary;
  for (const nlohmann::json& line : d["faults"]["summary"]) summary += line.get<std::string>() + "\n";
  EXPECT_EQ(summary, out.substr(0, out.find("diff: "))) << "the summary's lines as the text report has them";
  std::size_t changed = 0;
  for (const nlohmann::json& e : d["effects"]) {
    if (e["name"] != clean[n].effect) {
      EXPECT_EQ(e["verdict"], "equal") << e["name"];
      continue;
    }
    ++changed;
    EXPECT_EQ(e["verdict"], "values");
    EXPECT_EQ(e["values"]["frames"], 1);
    EXPECT_EQ(e["values"]["first_frame"], n);
    ASSERT_EQ(e["values"]["channels"].size(), 1u) << e.dump();
    const nlohmann::json& c = e["values"]["channels"][0];
    const std::size_t channel = c["channel"];
    EXPECT_EQ(c["reference"], clean[n].values[channel]);
    EXPECT_TRUE(one_bit_apart(c["reference"], c["new"])) << c.dump();
  }
  EXPECT_EQ(changed, 1u) << "the effect of frame " << n << " (" << clean[n].effect << ") once";
}

// The same fault on a plain run: after the recovery verdict, its summary names the one effect the
// fault changed, with the diff's own words for it.
TEST(InjectDiff, ARunsVerdictNamesTheEffectsItsFaultsChanged) {
  ScratchDir scratch("inject_diff_run");
  const std::vector<Frame> clean = fault_free("trio-effects", scratch);
  const std::size_t n = lit_frame(clean, 1200);
  const std::string fault = "flip-data:frame=" + std::to_string(n) + ",bit=100";
  const BoardsimRun r = boardsim({"--inject", fault, test_support::image_path("trio-effects")}, scratch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string verdict = "\nverdict: recovers at frame " + std::to_string(n + 1) + ", 1 frame and ";
  const std::size_t at = r.out.find(verdict);
  ASSERT_NE(at, std::string::npos) << r.out;
  std::vector<std::string> effects;
  std::istringstream in(r.out.substr(at));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  effect ", 0) == 0) effects.push_back(line);
  ASSERT_EQ(effects.size(), 1u) << r.out;
  EXPECT_EQ(effects[0].rfind("  effect " + clean[n].effect + " (values): 1 frame of other values: ", 0), 0u)
      << effects[0];
  EXPECT_NE(effects[0].find("; first at frame " + std::to_string(n)), std::string::npos) << effects[0];
}

struct BadDiff {
  std::vector<std::string> args;  // after "diff REF NEW"; NEW is "log" for a frame log
  bool new_is_log;
  std::string message;  // the one line on stderr, after "boardsim: "
};

// A fault that cannot apply, or faults on a side that does not run, is an input error before anything
// runs: status 2, one line, no output written.
TEST(InjectDiff, RefusesWhatCannotApplyBeforeAnythingRuns) {
  ScratchDir scratch("inject_diff_bad");
  const std::string image = test_support::image_path("trio-effects");
  const std::string log = std::string(SOURCE_DIR) + "/tests/golden/trio-effects.jsonl.gz";
  const std::vector<BadDiff> cases = {
      {{"--inject", "glitch"}, false,
       "--inject glitch: no such fault 'glitch' (stuck, extra-edge, missing-edge, flip-data, chain-break, "
       "brown-out, flip-memory)"},
      {{"--inject", "chain-break:after=1", "--inject", "chain-break:after=7"}, false,
       "--inject chain-break:after=7: after=7: the trio board has 3 drivers; a break goes after driver 1 to 2"},
      {{"--frames", "50", "--inject", "extra-edge:frame=50,bit=1"}, false,
       "--inject extra-edge:frame=50,bit=1: frame=50: past the run's --frames limit (50, frames 0 to 49)"},
      {{"--inject", "brown-out:at=1s"}, true, log + ": a frame log; --inject needs an image to run"},
  };
  for (const BadDiff& c : cases) {
    std::vector<std::string> args = {"diff", image, c.new_is_log ? log : image, "--json", scratch.path("x.json")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const BoardsimRun r = boardsim(args, scratch);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err, "boardsim: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    for (const auto& entry : std::filesystem::directory_iterator(scratch.dir()))
      EXPECT_EQ(entry.path().filename().string().find("x.json"), std::string::npos)
          << c.message << ": " << entry.path();
  }
}

}  // namespace
