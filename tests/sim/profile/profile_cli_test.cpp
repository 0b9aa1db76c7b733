// boardsim --coverage and --profile with the other options: a compared run, a debugger driving the
// run, several passes, mapped source paths, and the inputs it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "command.h"
#include "debugged_run.h"
#include "images.h"
#include "profile_files.h"
#include "scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using namespace profile_test;
using test_support::read_text;

struct Totals {
  std::uint64_t cycles = 0, instructions = 0;
};

// The summary's "cycles: N, instructions: M" line.
Totals summary_totals(const std::string& summary) {
  const auto line = summary.find("\ncycles: ");
  const auto instructions = summary.find(", instructions: ", line);
  if (line == std::string::npos || instructions == std::string::npos) return {};
  return {std::stoull(summary.substr(line + 9)), std::stoull(summary.substr(instructions + 16))};
}

std::uint64_t entries(const Tracefile& t, const std::string& function) {
  std::uint64_t n = 0;
  for (const auto& [test, sources] : t)
    for (const auto& [path, r] : sources)
      if (auto it = r.entries.find(function); it != r.entries.end()) n += it->second;
  return n;
}

class ProfileCli : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  int boardsim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {BOARDSIM, "--batch"};
    argv.insert(argv.end(), args.begin(), args.end());
    test_support::ChildProcess p(argv, path("out"), path("err"));
    return p.wait(300s).value_or(-1);
  }
  void expect_totals_of_the_summary() {
    const Totals run = summary_totals(read_text(path("out")));
    ASSERT_GT(run.cycles, 0u) << read_text(path("out"));
    const CallgrindProfile p = read_callgrind(path("run.callgrind"));
    EXPECT_EQ(p.totals, (std::vector<std::uint64_t>{run.cycles, run.instructions}));
    std::uint64_t folded = 0;
    for (const auto& [stack, cycles] : read_folded(path("run.folded"))) folded += cycles;
    EXPECT_EQ(folded, run.cycles);
  }

  test_support::ScratchDir scratch_{"profile_cli_test"};
  const std::string trio_white_ = test_support::image_path("trio-white");
};

TEST_F(ProfileCli, ComparedRun) {
  const std::string golden = std::string(SOURCE_DIR) + "/tests/golden/trio-white.jsonl.gz";
  ASSERT_EQ(boardsim({"--compare", golden, "--compare-timing", "--profile", path("run.callgrind"),
                      trio_white_}),
            0)
      << read_text(path("err"));
  ASSERT_EQ(boardsim({"--compare", golden, "--profile", path("run.folded"), "--coverage",
                      path("run.info"), trio_white_}),
            0)
      << read_text(path("err"));
  expect_totals_of_the_summary();
  EXPECT_EQ(entries(read_tracefile(path("run.info")), "LED_Set"), 16u);
}

TEST_F(ProfileCli, SeveralPasses) {
  const std::string image = test_support::image_path("single-breath");
  ASSERT_EQ(boardsim({"--passes", "2", "--profile", path("run.callgrind"), image}), 0)
      << read_text(path("err"));
  const std::string first = read_text(path("out"));
  ASSERT_EQ(boardsim({"--passes", "2", "--profile", path("run.folded"), image}), 0)
      << read_text(path("err"));
  EXPECT_EQ(read_text(path("out")), first);
  expect_totals_of_the_summary();
}

// Stops, single steps and a detach: what ran is counted once, as without the debugger.
TEST_F(ProfileCli, DebuggedRun) {
  test_support::DebuggedRun debugged(
      BOARDSIM, {"--profile", path("run.callgrind"), "--coverage", path("run.info"), trio_white_},
      path("out"), path("err"));
  ASSERT_TRUE(debugged.process().started());
  const int port = debugged.wait_for_port();
  ASSERT_GT(port, 0) << read_text(path("err"));
  std::ofstream(path("session.gdb"))
      << "set pagination off\nset confirm off\nfile " << trio_white_
      << "\ntarget remote 127.0.0.1:" << port
      << "\nbreak LED_Set\ncontinue\ncontinue\nstepi\nstepi\nstepi\nnexti\n"
         "delete\nbreak SendGSData\ncontinue\nstepi\ndelete\ndetach\n";
  const CommandResult gdb =
      run(std::string("timeout 120 ") + GDB_PROGRAM + " -nx -batch -x " + path("session.gdb"));
  ASSERT_EQ(debugged.process().wait(120s), 0) << read_text(path("err")) << gdb.output;
  ASSERT_NE(gdb.output.find("Breakpoint 2, SendGSData"), std::string::npos) << gdb.output;
  const Totals summary = summary_totals(read_text(path("out")));
  EXPECT_EQ(read_callgrind(path("run.callgrind")).totals,
            (std::vector<std::uint64_t>{summary.cycles, summary.instructions}));
  const CallgrindProfile p = read_callgrind(path("run.callgrind"));
  EXPECT_EQ(p.calls.at({"Ini_White", "LED_Set"}).count, 16u);
  const Tracefile t = read_tracefile(path("run.info"));
  EXPECT_EQ(entries(t, "LED_Set"), 16u);
  EXPECT_EQ(entries(t, "SendGSData"), 1u);
}

TEST_F(ProfileCli, SourcePathsMappedToTheUsersFolder) {
  // The images record paths relative to the checkout: firmware/...
  ASSERT_EQ(boardsim({"--coverage", path("run.info"), "--profile", path("run.callgrind"),
                      "--source-prefix", "firmware=/home/dev/leds/firmware", trio_white_}),
            0)
      << read_text(path("err"));
  const Tracefile t = read_tracefile(path("run.info"));
  ASSERT_FALSE(t.empty());
  for (const auto& [path, records] : t.at("main"))
    EXPECT_EQ(path.rfind("/home/dev/leds/firmware/", 0), 0u) << path;
  // The file names of the profile: "fl=(1) /path", "fi=(2) /path", "cfi=(3) /path" (the ROM has
  // none: ???).
  int files = 0;
  for (const std::string& l : test_support::read_lines(path("run.callgrind"))) {
    const auto name = l.find(") ");
    if (name == std::string::npos || l.find("fn=") != std::string::npos || l.ends_with(") ???"))
      continue;
    EXPECT_EQ(l.find("/home/dev/leds/firmware/"), name + 2) << l;
    ++files;
  }
  EXPECT_GT(files, 5);
}

TEST_F(ProfileCli, RefusedInput) {
  const std::string stripped = path("stripped.elf");
  ASSERT_EQ(run(std::string(ARM_STRIP) + " -o " + stripped + " " + trio_white_).status, 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--profile", path("run.txt"), trio_white_}, "--profile: "},
      {{"--source-prefix", "/only/old", "--coverage", path("run.info"), trio_white_},
       "is not OLD=NEW"},
      {{"--board", "trio", "--coverage", path("run.info"), stripped},
       "stripped.elf: has no debugging information"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(boardsim(c.args), 2) << c.message;
    const std::string err = read_text(path("err"));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(std::filesystem::exists(path("run.info")));
    EXPECT_FALSE(std::filesystem::exists(path("run.txt")));
  }
  // Nor over the image itself.
  const std::string image = path("image.callgrind");
  std::filesystem::copy_file(trio_white_, image);
  const std::string image_bytes = read_text(image);
  EXPECT_EQ(boardsim({"--profile", image, image}), 2);
  EXPECT_NE(read_text(path("err")).find("image.callgrind: is also"), std::string::npos)
      << read_text(path("err"));
  EXPECT_EQ(read_text(image), image_bytes);
}

}  // namespace
