// Signals on the real program: SIGINT, SIGTERM and SIGHUP end a run, compared or not, with its
// outputs whole and in place and the summary naming the signal; the status is the signal's (128 +
// N), since the run did not reach its end. They do so while the reference is a FIFO that has
// nothing to read too. A second signal ends it at once, leaving the old files and no temporary
// ones; a signal ignored when boardsim starts stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "gzip_text.h"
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
  // Waits until the run is well under way: process `pid` writes a file in `dir` (its frame log's
  // temporary file, named or not) that is no longer empty.
  static bool under_way(pid_t pid, const fs::path& dir) {
    const fs::path folder = fs::canonical(dir);
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::error_code ec;
      for (const auto& e : fs::directory_iterator(fds, ec)) {
        const fs::path file = fs::read_symlink(e.path(), ec);
        const char first = file.filename().string().front();  // not its "out" or "err"
        struct stat st {};
        if (!ec && file.parent_path() == folder && (first == '.' || first == '#') && ::stat(e.path().c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_size > 0)
          return true;
      }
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
    ASSERT_TRUE(under_way(boardsim.pid(), scratch_.dir()));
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
  ASSERT_TRUE(under_way(boardsim.pid(), scratch_.dir()));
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

// Whether process `pid` has `file` open, waiting up to `timeout` for it to.
bool holds_open(pid_t pid, const fs::path& file, std::chrono::milliseconds timeout) {
  const fs::path target = fs::canonical(file);
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto deadline = std::chrono::steady_clock::now() + timeout;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec))
      if (fs::read_symlink(e.path(), ec) == target) return true;
  }
  return false;
}

// A reference FIFO that stalls: its writer gives what it has (perhaps nothing, perhaps no writer
// at all) and then neither writes nor closes. A stop signal still ends the run at once.
TEST_F(Signals, AStopSignalEndsARunWaitingForAReferenceFifo) {
  {
    test_support::ChildProcess record(
        {BOARDSIM, "--batch", "--frames", "2", "--frames-out", path("ref.jsonl"), image_},
        path("out"), path("err"));
    ASSERT_EQ(record.wait(120s), 0) << read_text(path("err"));
  }
  const std::string log = read_text(path("ref.jsonl"));
  const std::string first = log.substr(0, log.find('\n') + 1);
  const std::string half_second = log.substr(first.size(), (log.size() - first.size()) / 2);
  const struct {
    const char* name;
    bool writer;          // a writer holds the FIFO open
    std::string written;  // what it gives before it stalls
    int signal;
    const char* ended;
    int status;
    const char* compared;
  } rows[] = {
      {"a writer that never writes", true, "", SIGINT, "ended: stopped by the user (SIGINT)\n", 130,
       ": 0 frames equal"},
      {"no writer at all", false, "", SIGTERM, "ended: stopped by SIGTERM\n", 143,
       ": 0 frames equal"},
      {"a log that stalls after its first frame", true, first, SIGINT,
       "ended: stopped by the user (SIGINT)\n", 130, ": 1 frame equal"},
      {"a gzip log that stalls inside its second frame", true,
       test_support::gzip(first + half_second, Z_SYNC_FLUSH), SIGHUP, "ended: stopped by SIGHUP\n",
       129, ": 1 frame equal"},
  };
  const std::string fifo = path("ref.fifo");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read and write, so that opening does not wait for a reader; the test never reads it.
    const int writer = row.writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
    ASSERT_EQ(row.writer, writer >= 0);
    if (!row.written.empty()) {
      ASSERT_EQ(::write(writer, row.written.data(), row.written.size()),
                static_cast<ssize_t>(row.written.size()));
    }
    test_support::ChildProcess boardsim(
        {BOARDSIM, "--batch", "--frames-out", path("f.jsonl"), "--compare", fifo, image_},
        path("out"), path("err"));
    ASSERT_TRUE(holds_open(boardsim.pid(), fifo, 60s)) << read_text(path("err"));
    // It has taken what was written, and a moment later it is waiting for more.
    for (int pending = 1; writer >= 0 && pending > 0; std::this_thread::sleep_for(10ms))
      ASSERT_EQ(::ioctl(writer, FIONREAD, &pending), 0);
    std::this_thread::sleep_for(300ms);
    ::kill(boardsim.pid(), row.signal);
    // At once: a run that waited on would be killed here (no status).
    EXPECT_EQ(boardsim.wait(10s), row.status) << read_text(path("err"));
    const std::string summary = read_text(path("out"));
    EXPECT_NE(summary.find(row.ended), std::string::npos) << summary;
    EXPECT_NE(summary.find("compared with " + fifo + row.compared), std::string::npos) << summary;
    EXPECT_EQ(read_text(path("err")), "");
    EXPECT_TRUE(test_support::jsonl_whole(read_text(path("f.jsonl"))));
    EXPECT_EQ(test_support::leftovers(scratch_.dir()), std::vector<std::string>{});
    if (writer >= 0) ::close(writer);
    fs::remove(fifo);
  }
}

// A signal ignored by whoever started boardsim (nohup, a script's &) does not stop the run; the
// others still do.
TEST_F(Signals, ASignalIgnoredAtTheStartStaysIgnored) {
  test_support::ChildProcess boardsim(
      {"/bin/bash", "-c",
       "trap '' HUP INT; exec " + std::string(BOARDSIM) +
           " --batch --seconds 100000 --frames-out " + path("f.jsonl") + " " + image_},
      path("out"), path("err"));
  ASSERT_TRUE(under_way(boardsim.pid(), scratch_.dir()));
  ::kill(boardsim.pid(), SIGHUP);
  ::kill(boardsim.pid(), SIGINT);
  std::this_thread::sleep_for(300ms);
  ::kill(boardsim.pid(), SIGTERM);
  EXPECT_EQ(boardsim.wait(120s), 143) << read_text(path("err"));
  EXPECT_NE(read_text(path("out")).find("ended: stopped by SIGTERM\n"), std::string::npos)
      << read_text(path("out"));
  EXPECT_TRUE(test_support::jsonl_whole(read_text(path("f.jsonl"))));
}

// The terminal goes away (its other end closed, SIGHUP): the summary has nowhere to go, and the
// status is still the signal's, in the live view and in a batch run showing its progress line.
TEST_F(Signals, AHangUpThatTakesTheTerminalEndsWithItsStatus) {
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool frames;  // writes a frame log, which must be whole
  } rows[] = {
      {"the live view", {}, false},
      {"a batch run", {"--batch", "--seconds", "100000", "--frames-out", path("f.jsonl")}, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Not inherited: boardsim must not hold the other end open itself.
    const int terminal = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string screen = ::ptsname(terminal);
    std::vector<std::string> argv = {BOARDSIM};
    argv.insert(argv.end(), row.options.begin(), row.options.end());
    argv.push_back(image_);
    test_support::ChildProcess boardsim(argv, screen, screen);
    // Under way once it has drawn on the terminal.
    std::size_t shown = 0;
    char buffer[4096];
    for (const auto deadline = std::chrono::steady_clock::now() + 120s;
         shown < 200 && std::chrono::steady_clock::now() < deadline;) {
      const ssize_t n = ::read(terminal, buffer, sizeof buffer);
      if (n > 0) shown += static_cast<std::size_t>(n);
    }
    ASSERT_GE(shown, 200u);
    ::close(terminal);
    ::kill(boardsim.pid(), SIGHUP);
    EXPECT_EQ(boardsim.wait(120s), 129);
    if (row.frames) {
      EXPECT_TRUE(test_support::jsonl_whole(read_text(path("f.jsonl"))));
    }
    EXPECT_EQ(test_support::leftovers(scratch_.dir()), std::vector<std::string>{});
  }
}

// A run killed outright (SIGKILL) leaves the old output and nothing beside it. Where temporary
// files have names, the next run removes those its kind left, and only those: of this machine,
// of a process that is gone.
TEST_F(Signals, ARunKilledOutrightLeavesNothingBehind) {
  write_old_outputs();
  const std::string before = read_text(path("f.jsonl"));
  {
    test_support::ChildProcess boardsim(
        {BOARDSIM, "--batch", "--seconds", "100000", "--frames-out", path("f.jsonl"), image_},
        path("out"), path("err"));
    ASSERT_TRUE(under_way(boardsim.pid(), scratch_.dir()));
    ::kill(boardsim.pid(), SIGKILL);
    EXPECT_EQ(boardsim.wait(120s), 128 + SIGKILL);
  }
  EXPECT_EQ(read_text(path("f.jsonl")), before);
  EXPECT_EQ(test_support::leftovers(scratch_.dir()), std::vector<std::string>{});

  pid_t gone = 0;
  {
    test_support::ChildProcess done({"/bin/true"}, "/dev/null", "/dev/null");
    gone = done.pid();
    ASSERT_EQ(done.wait(60s), 0);
  }
  char host[16];
  std::snprintf(host, sizeof host, "%08lx", static_cast<unsigned long>(::gethostid()) & 0xffffffffUL);
  const std::string other_host = std::string(host) == "00000001" ? "00000002" : "00000001";
  const auto temporary = [&](const std::string& machine, pid_t pid) {
    return ".f.jsonl." + machine + "-" + std::to_string(pid) + ".aB3xYz";
  };
  const std::string stale = temporary(host, gone);
  const std::vector<std::string> kept = {
      temporary(host, ::getpid()),  // a process still running
      temporary(other_host, gone),  // another machine's, on a shared folder
      ".f.jsonl.aB3xYz",            // not of this naming
      ".v.vcd." + std::string(host) + "-" + std::to_string(gone) + ".aB3xYz",  // another output's
  };
  for (const std::string& name : kept) std::ofstream(path(name)) << "someone's\n";
  std::ofstream(path(stale)) << "left by a killed run\n";
  test_support::ChildProcess boardsim(
      {BOARDSIM, "--batch", "--frames", "5", "--frames-out", path("f.jsonl"), image_}, path("out"),
      path("err"));
  ASSERT_EQ(boardsim.wait(120s), 0) << read_text(path("err"));
  EXPECT_TRUE(test_support::jsonl_whole(read_text(path("f.jsonl"))));
  std::vector<std::string> left = test_support::leftovers(scratch_.dir());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

}  // namespace
