// boardsim --compare end to end: each image against its golden log, equal runs from every kind of
// reference, two builds that differ in one chase level, and references that are not fit to compare.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::read_text;

std::string image(const std::string& name) { return test_support::image_path(name); }
std::string golden(const std::string& name) {
  return std::string(SOURCE_DIR) + "/tests/golden/" + name + ".jsonl.gz";
}

// The lines of a plain or gzip file, without their newlines.
std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  // gzopen also reads a file that is not compressed, byte for byte, so one loop serves both kinds.
  // A missing file gives no lines; the callers check the count.
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return lines;
  std::string line;
  char buffer[4096];
  // gzgets returns at most 4095 characters and stops after a newline, so a longer line comes in
  // pieces that are joined until its newline arrives: 5000 characters and their newline come as
  // 4095 and 906.
  while (gzgets(in, buffer, sizeof buffer)) {
    line += buffer;
    if (line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  gzclose(in);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

void write_gzip(const std::string& path, const std::string& text) {
  gzFile out = gzopen(path.c_str(), "wb");
  gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
  // Only the close writes out what is still buffered and the gzip trailer, so the file must not be
  // read before it.
  gzclose(out);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// A frame line without one of its fields (not the last).
std::string without_field(const std::string& line, const std::string& name) {
  // Cuts from the name's opening quote to the next comma inclusive: {"a":1,"cycle":5,"b":2}
  // becomes {"a":1,"b":2}. The value must therefore hold no comma itself, so this suits a number
  // but not an array of several values.
  const std::size_t start = line.find("\"" + name + "\":");
  return line.substr(0, start) + line.substr(line.find(',', start) + 1);
}

struct Result {
  // Empty when the run did not end within its time; an empty optional equals no expected status,
  // so such a run fails the comparison.
  std::optional<int> status;
  std::string out, err;
};

// Gives each test a directory of its own, named after the process and the test so that tests run
// at the same time do not meet, and removes it afterwards, also when an assertion failed.
class BoardsimCompare : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterised test's name holds a '/': one folder, not a folder within a folder.
    dir_ = fs::temp_directory_path() /
           ("boardsim_compare_test_" + std::to_string(::getpid()) + "_" +
            test_support::test_name(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Result boardsim(std::vector<std::string> args) {
    args.insert(args.begin(), {BOARDSIM_PROGRAM, "--batch"});
    // out and err have the same names in each run, so they are read into the Result, after the
    // wait, before another run can write them.
    ChildProcess child(args, path("out"), path("err"));
    const std::optional<int> status = child.wait(600s);
    return {status, read_text(path("out")), read_text(path("err"))};
  }
  fs::path dir_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Adds the image name as a parameter to the fixture. It is a class apart so that the TEST_F tests
// on BoardsimCompare need no parameter.
class GoldenLog : public BoardsimCompare, public ::testing::WithParamInterface<std::string> {};

TEST_P(GoldenLog, TheImageAsBuiltPlaysItFrameForFrameAndCycleForCycle) {
  const std::string log = golden(GetParam());
  // The expected count is taken from the log, so a newly recorded one needs no change here. More
  // than one frame is needed for the plural in the expected text: a single frame is reported as "1
  // frame equal".
  const std::size_t frames = lines_of(log).size();
  ASSERT_GT(frames, 1u) << log << " is missing or empty: record it with make golden";
  const Result r = boardsim({"--compare", log, "--compare-timing", image(GetParam())});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(
      contains(r.out, "compared with " + log + ": " + std::to_string(frames) +
                          " frames equal in kind and values and latched at the same cycle\n"))
      << r.out;
}

// One instance for each image that firmware_images() names, so an image added there fails until
// its golden log exists.
INSTANTIATE_TEST_SUITE_P(EveryImage, GoldenLog,
                         ::testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName());

TEST_F(BoardsimCompare, EqualRunsCompareEqualFromPlainLogGzipLogAndTheSameImage) {
  const struct {
    const char* image;
    std::vector<std::string> limit;  // none: one pass or until it idles, and both must end there
  } runs[] = {{"duo-effects", {"--frames", "300"}}, {"trio-white", {}}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.image);
    // The recording and the later run get the same limit; with different ones the two could differ
    // in length.
    std::vector<std::string> record = run.limit;
    record.insert(record.end(), {"--frames-out", path("log.jsonl"), image(run.image)});
    ASSERT_EQ(boardsim(record).status, 0);
    const std::size_t frames = lines_of(path("log.jsonl")).size();
    ASSERT_GT(frames, 1u);
    write_gzip(path("log.jsonl.gz"), joined(lines_of(path("log.jsonl"))));
    // An image as reference is simulated too, so the third round sets two fresh runs of the same
    // image against each other.
    for (const std::string& reference :
         {path("log.jsonl"), path("log.jsonl.gz"), image(run.image)}) {
      std::vector<std::string> args = run.limit;
      args.insert(args.end(), {"--compare", reference, "--compare-timing", image(run.image)});
      const Result r = boardsim(args);
      EXPECT_EQ(r.status, 0) << reference << "\n" << r.out << r.err;
      EXPECT_TRUE(
          contains(r.out, ": " + std::to_string(frames) +
                              " frames equal in kind and values and latched at the same cycle"))
          << reference << "\n"
          << r.out;
    }
  }
}

TEST_F(BoardsimCompare, TwoBuildsDifferingInOneChaseLevelDifferAtThatEffectsFirstFrame) {
  const std::string variant =
      std::string(FIRMWARE_OUTPUT_DIR) + "/test-only/trio-effects-variant.elf";
  // A line's index in the log is the number of its frame, counted from 0, so the search gives the
  // frame that the report has to name. The log can stand for the image here because GoldenLog
  // holds the two equal.
  const std::vector<std::string> recorded = lines_of(golden("trio-effects"));
  std::size_t first_green = 0;
  while (first_green < recorded.size() &&
         !contains(recorded[first_green], "\"effect\":\"ChasingEffect_Green\""))
    ++first_green;
  ASSERT_LT(first_green, recorded.size()) << "no green chase in the golden log";

  const Result r = boardsim({"--compare", image("trio-effects"), "--compare-timing", variant});
  EXPECT_EQ(r.status, 4) << r.out << r.err;
  const std::string block = "compare: differs from " + image("trio-effects") + " at frame " +
                            std::to_string(first_green) + "\n" +
                            "  effect:  ChasingEffect_Green (reference: ChasingEffect_Green)\n";
  EXPECT_TRUE(contains(r.out, block)) << r.out;
  EXPECT_TRUE(contains(r.out, "  values:  1 channel differs: LED 1 green 1131 (reference 1130)\n"))
      << r.out;
  // Frames count from 0, so a difference at frame 40 would mean that the 40 frames before it, 0 to
  // 39, were equal: the same number serves in both texts.
  EXPECT_TRUE(contains(r.out, ": " + std::to_string(first_green) + " frames equal")) << r.out;
}

TEST_F(BoardsimCompare, ReferenceNotFitToCompareIsOneLineNamingFileAndLine) {
  ASSERT_EQ(boardsim({"--frames-out", path("white.jsonl"), image("trio-white")}).status, 0);
  ASSERT_EQ(
      boardsim({"--frames", "2", "--frames-out", path("single.jsonl"), image("single-breath")})
          .status,
      0);
  const std::vector<std::string> white = lines_of(path("white.jsonl"));
  ASSERT_EQ(white.size(), 2u);
  const std::string both = joined(white);
  std::string gzip_cut;
  {
    write_gzip(path("whole.gz"), both);
    gzip_cut = read_text(path("whole.gz"));
    // Half of the stream keeps the gzip header and loses the trailer, so the file is still taken
    // for gzip but ends too early.
    gzip_cut.resize(gzip_cut.size() / 2);
  }
  const std::string ref = path("ref.jsonl");
  const struct {
    const char* name;
    std::string reference;  // the file passed to --compare
    std::string content;    // written to it first (none for an image)
    std::string where;      // how the line on stderr begins after "boardsim: "
    std::string what;       // and what it says then
  } cases[] = {
      {"not JSON Lines", ref, "frames: [1, 2]\n", ref + ":1: ", "not JSON"},
      {"a JSON value that is not an object", ref, "[" + white[0] + "]\n",
       ref + ":1: ", "a JSON array, not an object"},
      {"missing field", ref, white[0] + "\n" + without_field(white[1], "cycle") + "\n",
       ref + ":2: ", "missing field \"cycle\""},
      {"wrong type", ref, replaced(both, "\"kind\":\"dc\"", "\"kind\":7"),
       ref + ":1: ", "field \"kind\" is number, not a string"},
      // Where the stream breaks off depends on how the compressor laid out its blocks.
      {"truncated gzip stream", ref + ".gz", gzip_cut,
       ref + ".gz:", ": the gzip stream is truncated"},
      {"log of another board", ref, read_text(path("single.jsonl")),
       ref + ":1: ", "24 channel values, but the trio board has 48"},
      {"image of another board", image("single-breath"), "", image("single-breath") + ": ",
       "an image for the single board, but the compared run is on the trio board"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An image as reference has no content here: writing to it would overwrite the built firmware.
    if (!c.content.empty()) write_file(c.reference, c.content);
    const Result r = boardsim({"--compare", c.reference, image("trio-white")});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("boardsim: " + c.where, 0), 0u) << r.err;
    EXPECT_TRUE(contains(r.err, c.what)) << r.err;
  }

  // The reference is never the file the run writes its frames to.
  write_file(ref, both);
  // Opening the frames file for writing would empty the reference, so the clash has to be refused
  // before that; the last check shows the file unchanged.
  const Result r = boardsim({"--compare", ref, "--frames-out", ref, image("trio-white")});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_TRUE(contains(r.err, "is also the --compare reference")) << r.err;
  EXPECT_EQ(read_text(ref), both);
}

// The status claims no more than the run showed: a reference of another length differs, unless the
// run was cut by a limit after some frames; a run or reference that latches nothing and could never
// reach its limit ends as without --compare.
TEST_F(BoardsimCompare, ReferenceOfAnotherLengthDiffersAndNothingLatchedNeverPasses) {
  ASSERT_EQ(boardsim({"--frames-out", path("white.jsonl"), image("trio-white")}).status, 0);
  const std::vector<std::string> white = lines_of(path("white.jsonl"));
  ASSERT_EQ(white.size(), 2u);
  const std::string shorter = path("shorter.jsonl"), longer = path("longer.jsonl");
  write_file(shorter, white[0] + "\n");
  // Repeats the second frame as a third, so the first two still match a full run and only the
  // length differs.
  write_file(longer, joined(white) + white[1] + "\n");
  // An image without symbols, run on a board whose link lines it never drives: nothing latches.
  const std::string silent = path("silent.elf");
  ASSERT_EQ(
      std::system((std::string(ARM_STRIP) + " -o " + silent + " " + image("trio-effects")).c_str()),
      0);
  const std::string white_run = image("trio-white");
  const std::string run_idles =
      "  ended:   the run ended after 2 frames (the image idles in a branch to itself at "
      "exit_loop); "
      "the reference goes on (" +
      longer + ":3)\n";
  const std::string quiet = "no frame latched on the duo board's link lines";
  // The rule of 10 simulated seconds ends a run only when its limit is out of reach. With
  // --seconds 12 the run goes on to that limit and then differs, status 4; without a time limit
  // the pass limit cannot be reached, status 3.
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of stdout
    std::string err;  // a part of the one line on stderr (none: stderr stays empty)
  } rows[] = {
      {"the reference ends before the run",
       {"--compare", shorter, white_run},
       4,
       "  ended:   " + shorter + ":2: the reference ends here; the run goes on\n",
       ""},
      {"the reference goes on after the run idles",
       {"--compare", longer, white_run},
       4,
       run_idles,
       ""},
      {"the run idles before its time limit",
       {"--seconds", "5", "--compare", longer, white_run},
       4,
       run_idles,
       ""},
      {"a run cut by its frame limit",
       {"--frames", "1", "--compare", longer, white_run},
       0,
       ": 1 frame equal",
       ""},
      {"a run that latches nothing within its time limit",
       {"--board", "duo", "--seconds", "12", "--compare", shorter, silent},
       4,
       "  ended:   the run ended after 0 frames (its time limit, 12 s); the reference goes on (" +
           shorter + ":1)\n",
       quiet},
      {"a run that latches nothing and cannot end",
       {"--board", "duo", "--compare", shorter, silent},
       3,
       "ended: no frame latched in 10 s of simulated time, so the pass limit cannot be reached\n",
       quiet},
      {"a reference image that latches nothing",
       {"--compare", silent, image("duo-effects")},
       3,
       "",
       silent + ": the reference run: " + quiet},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = boardsim(row.args);
    ASSERT_TRUE(r.status) << "no end";
    EXPECT_EQ(*r.status, row.status) << r.out << r.err;
    // An empty `out` is found in any text and so asks for nothing, while an empty `err` demands
    // that stderr is empty.
    EXPECT_TRUE(contains(r.out, row.out)) << r.out;
    if (row.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(contains(r.err, row.err)) << r.err;
    }
  }
}

}  // namespace
