// boardsim diff end to end: every image against its golden log and against itself, the planted
// variant against trio-effects (told where --compare finds it, and only there), a log cut short,
// and the inputs and outputs it refuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "boardsim_run.h"
#include "images.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::BoardsimRun;
using test_support::ScratchDir;

// Everything here is judged from outside. The fixture's diff() puts the subcommand in front of a
// test's arguments, runs the real program with a scratch directory, and hands back its exit status
// and both output streams. Status 0 stands for equal, 4 for different and 2 for refused.
// effect_lines() turns the text report into rows, which are held against the JSON report written
// by the same run, and gunzip_lines() counts a golden log's frames without the program's help, one
// line being one frame.
std::string golden(const std::string& image) {
  return std::string(SOURCE_DIR) + "/tests/golden/" + image + ".jsonl.gz";
}

std::string variant() {
  return std::string(FIRMWARE_OUTPUT_DIR) + "/test-only/trio-effects-variant.elf";
}

// The lines of a gzip file.
std::vector<std::string> gunzip_lines(const std::string& path) {
  gzFile in = gzopen(path.c_str(), "rb");
  // line lives outside the read loop because a frame's text can run over the end of one 4096-byte
  // read into the next.
  std::vector<std::string> lines;
  std::string line;
  char buffer[4096];
  int n = 0;
  // gzread gives 0 at the end of the data and a negative number on an error, so both end the loop.
  while ((n = gzread(in, buffer, sizeof buffer)) > 0)
    for (int i = 0; i < n; ++i) {
      // A string that was moved from has no promised content, so clear() makes it empty before the
      // next line is gathered. Text after the last newline is not added.
      if (buffer[i] == '\n') lines.push_back(std::move(line)), line.clear();
      else line += buffer[i];
    }
  gzclose(in);
  return lines;
}

// The report's effect lines: name, frames, verdict.
struct Line {
  std::string name;
  std::uint64_t frames;
  std::string verdict;
};
// Rows come back in the order of the report, which lets a test pair them with the JSON's effects
// by index.
std::vector<Line> effect_lines(const std::string& out) {
  std::vector<Line> lines;
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    // The bar between blanks marks an effect's line; headings and the closing summary are passed
    // over by its absence.
    if (text.find(" | ") == std::string::npos) continue;
    std::istringstream line(text);
    Line l;
    std::string bar;
    // Extraction splits at blanks, so the bar needs a variable of its own: "x | 250 equal" gives
    // x, the bar, 250 and equal. Detail after the verdict stays unread. A name with a blank in it
    // would shift all the fields.
    line >> l.name >> bar >> l.frames >> l.verdict;
    lines.push_back(l);
  }
  return lines;
}

class BoardsimDiff : public ::testing::Test {
 protected:
  // args is taken by value, so putting "diff" in front does not change the caller's list, which
  // some tests keep in a table.
  BoardsimRun diff(std::vector<std::string> args) {
    args.insert(args.begin(), "diff");
    return test_support::run_boardsim(BOARDSIM_PROGRAM, args, scratch_, 300s);
  }
  ScratchDir scratch_{"boardsim_diff_test"};
};

TEST_F(BoardsimDiff, EveryImageEqualsItsGoldenLogAndItself) {
  for (const std::string& image : test_support::firmware_images()) {
    SCOPED_TRACE(image);
    const std::string elf = test_support::image_path(image);
    // The golden log checks the image against recorded behaviour; the image against itself checks
    // that two runs of it agree.
    for (const std::string& reference : {golden(image), elf}) {
      const BoardsimRun r = diff({"--compare-timing", reference, elf});
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      // The newline in front ties the word to the start of a line, so the verdict column cannot
      // satisfy the search.
      EXPECT_NE(r.out.find("\nequal: "), std::string::npos) << r.out;
      const std::vector<Line> lines = effect_lines(r.out);
      // Without a row the loop below would check nothing and pass.
      ASSERT_FALSE(lines.empty());
      std::uint64_t frames = 0;
      for (const Line& l : lines) {
        EXPECT_EQ(l.verdict, "equal") << l.name;
        frames += l.frames;
      }
      // The sum guards against a diff that stops early and calls the part it saw equal.
      EXPECT_EQ(frames, gunzip_lines(golden(image)).size()) << "one pass, every frame of it";
    }
  }
}

// A time limit cuts both sides there, a log and a run alike, and each says it was cut.
TEST_F(BoardsimDiff, ATimeLimitCutsALogAndARun) {
  const std::string json = scratch_.path("cut.json");
  const BoardsimRun r = diff({"--compare-timing", "--seconds", "3", "--json", json,
                              golden("trio-effects"), test_support::image_path("trio-effects")});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const nlohmann::json d = nlohmann::json::parse(test_support::read_text(json));
  EXPECT_TRUE(d["reference"]["cut"].get<bool>());
  EXPECT_TRUE(d["new"]["cut"].get<bool>());
  EXPECT_EQ(d["reference"]["frames"], d["new"]["frames"]);
  // Fewer frames than the whole log proves that the limit took effect; two full sides would also
  // have equal counts.
  EXPECT_LT(d["new"]["frames"].get<std::uint64_t>(), gunzip_lines(golden("trio-effects")).size());
}

TEST_F(BoardsimDiff, TheVariantDiffersInTheGreenChaseOnlyWhereCompareFindsIt) {
  const std::string trio = test_support::image_path("trio-effects");
  const BoardsimRun r = diff({"--compare-timing", "--json", scratch_.path("diff.json"),
                              "--report", scratch_.path("diff.html"), trio, variant()});
  ASSERT_EQ(r.status, 4) << r.out << r.err;
  const nlohmann::json d = nlohmann::json::parse(test_support::read_text(scratch_.path("diff.json")));
  EXPECT_FALSE(d["equal"].get<bool>());
  const std::vector<Line> lines = effect_lines(r.out);
  // This has to hold before the loop, which uses one index for the text rows and the JSON effects.
  ASSERT_EQ(lines.size(), d["effects"].size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json& e = d["effects"][i];
    SCOPED_TRACE(lines[i].name);
    EXPECT_EQ(lines[i].name, e["name"]);
    EXPECT_EQ(lines[i].verdict, e["verdict"]);
    // Both directions are checked: the green chase must differ in its values, and an effect of
    // another name must be equal.
    EXPECT_EQ(e["verdict"], e["name"] == "ChasingEffect_Green" ? "values" : "equal");
  }
  // --compare stops at the first difference: the diff's first changed frame is that one.
  const BoardsimRun first = test_support::run_boardsim(
      BOARDSIM_PROGRAM, {"--compare", trio, variant()}, scratch_, 300s);
  ASSERT_EQ(first.status, 4);
  const std::size_t at = first.out.find(" at frame ");
  ASSERT_NE(at, std::string::npos) << first.out;
  // " at frame " is 10 characters long, so at + 10 is the first digit, and stoull stops at the
  // first character that is no digit.
  const std::uint64_t frame = std::stoull(first.out.substr(at + 10));
  for (const nlohmann::json& e : d["effects"])
    if (e["verdict"] == "values") {
      EXPECT_EQ(e["values"]["first_frame"], frame);
      EXPECT_NE(r.out.find("first at frame " + std::to_string(frame)), std::string::npos);
      for (const nlohmann::json& c : e["values"]["channels"])
        EXPECT_NE(c["name"].get<std::string>().find("green"), std::string::npos) << c["name"];
    }
  EXPECT_TRUE(fs::exists(scratch_.path("diff.html")));
}

TEST_F(BoardsimDiff, ALogThatEndsEarlyOrGoesOnDiffers) {
  const std::vector<std::string> show = gunzip_lines(golden("trio-white"));
  // The cases below pick show[0] and show[1] by hand, so the log must have exactly these two
  // frames.
  ASSERT_EQ(show.size(), 2u);
  const std::string elf = test_support::image_path("trio-white");
  // With its second frame gone, the reference has nothing of that frame's effect, which the run
  // then shows as new. With that frame twice, both sides have the effect but not the same number
  // of frames.
  const struct {
    std::string what;
    std::vector<std::string> log;
    std::string verdict;
  } cases[] = {{"cut short", {show[0]}, "new"}, {"one frame more", {show[0], show[1], show[1]}, "frames"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block closes the stream, and so flushes it, before diff reads the file. Opening
      // it again for the next case empties it first.
      std::ofstream out(scratch_.path("white.jsonl"));
      for (const std::string& line : c.log) out << line << "\n";
    }
    const BoardsimRun r = diff({scratch_.path("white.jsonl"), elf});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_NE(r.out.find("\ndiffers: "), std::string::npos) << r.out;
    // One row with the expected verdict is enough, since the other rows may rightly be equal.
    bool found = false;
    for (const Line& l : effect_lines(r.out)) found = found || l.verdict == c.verdict;
    EXPECT_TRUE(found) << r.out;
  }
}

TEST_F(BoardsimDiff, RefusesWhatItCannotTellOrWouldOverwrite) {
  const std::string log = scratch_.path("trio.jsonl.gz");
  // Some cases name the log as an output too, so a copy is put at risk and not the golden file.
  fs::copy_file(golden("trio-effects"), log);
  const std::string before = test_support::read_text(log);
  const std::string elf = test_support::image_path("trio-effects");
  // Each case gives the arguments and a piece of the message expected for them. /dev/full opens
  // like a file but fails on writing, which brings out the error of a full disk.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{log, golden("duo-effects")}, "--board"},  // 48 channels: trio or duo
      {{"--board", "single", log, elf}, "board"},
      {{"--json", log, golden("trio-effects"), log}, "would be overwritten"},
      {{"--report", scratch_.path("page.txt"), log, elf}, ".html"},
      {{"--json", "/dev/full", golden("trio-white"), test_support::image_path("trio-white")},
       "No space left"},
      {{"--fram", "3", log, elf}, "did you mean --frames"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const BoardsimRun r = diff(c.args);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A single newline means the refusal is one line, with no usage text or second error after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(test_support::read_text(log), before) << "the input is untouched";
  // Named, the board of two logs is no question.
  const BoardsimRun r = diff({"--board", "trio", log, golden("trio-effects")});
  EXPECT_EQ(r.status, 0) << r.err;
}

// Stopped before the end, a diff has compared nothing: the signal's status, and no output in place.
TEST_F(BoardsimDiff, AStopSignalLeavesNoOutputAndClaimsNothing) {
  const std::string elf = test_support::image_path("trio-effects");
  const std::string json = scratch_.path("stopped.json");
  test_support::ChildProcess child(
      {BOARDSIM_PROGRAM, "diff", "--passes", "1000", "--json", json, elf, elf},
      scratch_.path("out"), scratch_.path("err"));
  ASSERT_TRUE(child.started());
  // A second into a thousand passes: both runs are under way.
  std::this_thread::sleep_for(1s);
  ::kill(child.pid(), SIGTERM);
  // 128 plus the signal's number is the shell's convention for a process ended by a signal: 143
  // for SIGTERM.
  EXPECT_EQ(child.wait(60s), 128 + SIGTERM) << test_support::read_text(scratch_.path("err"));
  // Even a partial file under the final name would fail here, as a reader could take it for a
  // finished report.
  EXPECT_FALSE(fs::exists(json));
  EXPECT_NE(test_support::read_text(scratch_.path("err")).find("not compared"), std::string::npos);
}

}  // namespace
