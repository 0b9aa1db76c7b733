// Signals on the real program: SIGINT, SIGTERM and SIGHUP end a run, compared or not, with its
// outputs whole and in place and the summary naming the signal; the status is the signal's (128 +
// N), since the run did not reach its end. A second signal ends it at once, leaving the old files
// and no temporary ones.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "images.h"
#include "output_checks.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_text;

class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = test_support::image_path("trio-effects");
    ASSERT_TRUE(fs::exists(image_)) << image_ << " is not built";
  }
  std::string path(const std::string& name) const { return scratch_.path(name); }
  void write_old_outputs() {
    for (const char* name : {"f.jsonl", "v.vcd", "v.gtkw", "t.png", "p.html"})
      std::ofstream(path(name)) << "what was here before " << name << "\n";
  }
  // Waits until the run is well under way: its frame log has reached its temporary file.
  static bool under_way(const fs::path& dir) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".f.jsonl.", 0) == 0 && fs::file_size(e.path()) > 0)
          return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::string image_;
  test_support::ScratchDir scratch_{"boardsim_signals_test"};
};

std::vector<std::string> outputs(const std::string& dir) {
  return {"--frames-out", dir + "/f.jsonl", "--vcd",  dir + "/v.vcd",
          "--timeline",   dir + "/t.png",   "--html", dir + "/p.html"};
}

TEST_F(Signals, AStopSignalEndsTheRunWithItsOutputsWholeAndTheSignalsStatus) {
  const struct {
    int signal;
    bool compared;  // against the same image, in lockstep
    const char* ended;
    int status;
  } rows[] = {
      {SIGTERM, false, "ended: stopped by SIGTERM\n", 143},
      {SIGHUP, false, "ended: stopped by SIGHUP\n", 129},
      {SIGINT, false, "ended: stopped by the user (SIGINT)\n", 130},
      // Equal so far is not equal to the end.
      {SIGTERM, true, "ended: stopped by SIGTERM\n", 143},
      {SIGINT, true, "ended: stopped by the user (SIGINT)\n", 130},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(strsignal(row.signal)) + (row.compared ? ", compared" : ""));
    write_old_outputs();
    std::vector<std::string> argv = {BOARDSIM, "--batch", "--seconds", "100000"};
    const std::vector<std::string> out = outputs(scratch_.dir().string());
    argv.insert(argv.end(), out.begin(), out.end());
    if (row.compared) argv.insert(argv.end(), {"--compare", image_});
    argv.push_back(image_);
    test_support::ChildProcess boardsim(argv, path("out"), path("err"));
    ASSERT_TRUE(under_way(scratch_.dir()));
    ::kill(boardsim.pid(), row.signal);
    EXPECT_EQ(boardsim.wait(120s), row.status) << read_text(path("err"));
    const std::string summary = read_text(path("out"));
    EXPECT_NE(summary.find(row.ended), std::string::npos) << summary;
    if (row.compared) {
      EXPECT_NE(summary.find("compared with " + image_), std::string::npos) << summary;
    }
    EXPECT_TRUE(test_support::jsonl_whole(read_text(path("f.jsonl"))));
    EXPECT_TRUE(test_support::vcd_whole(read_text(path("v.vcd"))));
    EXPECT_EQ(read_text(path("v.gtkw")).rfind("[*] GTKWave save file", 0), 0u);
    EXPECT_TRUE(test_support::png_opens(path("t.png")));
    EXPECT_TRUE(test_support::page_whole(read_text(path("p.html"))));
    EXPECT_EQ(test_support::leftovers(scratch_.dir()), std::vector<std::string>{});
  }
}

TEST_F(Signals, ASecondSignalEndsTheProcessAtOnce) {
  write_old_outputs();
  std::vector<std::string> before;
  for (const char* name : {"f.jsonl", "v.vcd", "v.gtkw", "t.png", "p.html"})
    before.push_back(read_text(path(name)));
  std::vector<std::string> argv = {BOARDSIM, "--batch", "--seconds", "100000"};
  const std::vector<std::string> out = outputs(scratch_.dir().string());
  argv.insert(argv.end(), out.begin(), out.end());
  argv.push_back(image_);
  test_support::ChildProcess boardsim(argv, path("out"), path("err"));
  ASSERT_TRUE(under_way(scratch_.dir()));
  // Two different signals, so that both are delivered even when both are pending at once.
  ::kill(boardsim.pid(), SIGTERM);
  ::kill(boardsim.pid(), SIGINT);
  const auto status = boardsim.wait(120s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(*status == 128 + SIGINT || *status == 128 + SIGTERM) << *status;
  int i = 0;
  for (const char* name : {"f.jsonl", "v.vcd", "v.gtkw", "t.png", "p.html"})
    EXPECT_EQ(read_text(path(name)), before[static_cast<std::size_t>(i++)])
        << name << " was changed";
  EXPECT_EQ(test_support::leftovers(scratch_.dir()), std::vector<std::string>{});
}

}  // namespace
