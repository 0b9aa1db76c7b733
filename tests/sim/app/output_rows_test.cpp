// Every output the command line offers, written in one run: each lands at its name, whole (never
// empty), with nothing temporary left beside it. The outputs are read from --help, so an output
// added to the table without a name here fails until it has one.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A name each output takes, and the files beside it.
const std::map<std::string, std::vector<std::string>> kNames = {
    {"--frames-out", {"frames.jsonl"}}, {"--vcd", {"pins.vcd", "pins.gtkw"}},
    {"--timeline", {"colours.png"}},    {"--html", {"show.html"}},
    {"--coverage", {"run.info"}},       {"--profile", {"run.callgrind"}},
    {"--trace", {"run.json"}},
};

TEST(OutputRows, EveryOutputLandsWholeAtItsName) {
  const std::string image = test_support::image_path("trio-effects");
  ASSERT_TRUE(fs::exists(image)) << image << " is not built";
  test_support::ScratchDir dir("output_rows_test");
  const auto help = test_support::run_boardsim(BOARDSIM_PROGRAM, {"--help"}, dir, 60s);
  ASSERT_EQ(help.status, 0);
  std::set<std::string> offered;
  const std::regex option(R"(^\s+(--[a-z-]+) FILE\s)");
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);)
    if (std::smatch m; std::regex_search(line, m, option)) offered.insert(m[1]);
  ASSERT_FALSE(offered.empty()) << help.out;

  fs::create_directory(dir.path("files"));
  std::vector<std::string> args = {"--batch", "--frames", "20"};
  std::set<std::string> expected;
  for (const std::string& o : offered) {
    ASSERT_TRUE(kNames.count(o)) << o << " is an output this test does not name yet";
    args.push_back(o);
    args.push_back(dir.path("files/" + kNames.at(o).front()));
    expected.insert(kNames.at(o).begin(), kNames.at(o).end());
  }
  args.push_back(image);
  const auto run = test_support::run_boardsim(BOARDSIM_PROGRAM, args, dir, 300s);
  ASSERT_EQ(run.status, 0) << run.err;
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir.path("files"))) {
    written.insert(entry.path().filename().string());
    EXPECT_GT(entry.file_size(), 0u) << entry.path();
  }
  EXPECT_EQ(written, expected);
}

}  // namespace
