// boardsim on a pseudo-terminal: the live view drawn in place (no line feed after the first frame),
// within the terminal's width, unlit LEDs outlined and dim ones plainly lit, keys that act without
// being echoed, the terminal restored however the view ends; and a batch run's progress line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal_text.h"

namespace {

using namespace std::chrono_literals;

// boardsim started on a pseudo-terminal of `columns`, with its own environment.
class Pty {
 public:
  Pty(const std::vector<std::string>& args, const std::vector<std::string>& env,
      unsigned short columns, const char* stderr_file = nullptr) {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = columns;
    pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      ::unsetenv("NO_COLOR");
      ::unsetenv("COLORTERM");
      ::setenv("TERM", "xterm-256color", 1);
      for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
      // boardsim keeps a stop signal ignored that it was started with: start it with none.
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      if (stderr_file) {
        const int fd = ::open(stderr_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDERR_FILENO);
      }
      std::vector<char*> argv{const_cast<char*>(BOARDSIM_PROGRAM)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(BOARDSIM_PROGRAM, argv.data());
      ::_exit(127);
    }
    // The terminal's own side, kept open to read its modes after boardsim has gone.
    if (pid_ > 0) slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Reads what boardsim writes for `how_long`, or until it closes the terminal.
  void read_for(std::chrono::milliseconds how_long) {
    const auto end = std::chrono::steady_clock::now() + how_long;
    char buf[8192];
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) return;
      output_.append(buf, static_cast<std::size_t>(n));
    }
  }
  void type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  bool running() { return status_ < 0 && ::waitpid(pid_, &raw_, WNOHANG) == 0; }
  void signal(int number) { ::kill(pid_, number); }
  // Exit status, or 128 + the signal that ended it; -1 if it did not end within 20 s.
  int wait() {
    for (int i = 0; i < 1000 && status_ < 0; ++i) {
      read_for(20ms);
      if (::waitpid(pid_, &raw_, WNOHANG) == pid_)
        status_ = WIFEXITED(raw_) ? WEXITSTATUS(raw_) : 128 + WTERMSIG(raw_);
    }
    read_for(100ms);
    return status_;
  }
  termios modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  int raw_ = 0, status_ = -1;
  std::string output_;
};

std::string image(const char* name) {
  return std::string(FIRMWARE_OUTPUT_DIR) + "/" + name + ".elf";
}

const std::vector<std::string> kTrueColour = {"COLORTERM=truecolor"};
const std::string kKeysLineEnd = "+/- speed\x1b[K";
const std::string kShowCursor = "\x1b[?25h";
const std::string kOutline = "\x1b[38;2;128;128;128m[";

// Every simulated time the status line showed, in order.
std::vector<double> times_shown(const std::string& output) {
  std::vector<double> times;
  const std::string text = visible(output);
  for (std::size_t at = text.find("t="); at != std::string::npos; at = text.find("t=", at + 2))
    times.push_back(std::strtod(text.c_str() + at + 2, nullptr));
  return times;
}

TEST(LiveView, RedrawsInPlaceWithinTheWidth) {
  for (unsigned short columns : {40, 120}) {
    SCOPED_TRACE(columns);
    Pty p({image("trio-effects")}, kTrueColour, columns);
    p.read_for(2500ms);
    EXPECT_TRUE(p.running());
    p.signal(SIGINT);
    EXPECT_EQ(p.wait(), 0) << p.output();
    const std::string& out = p.output();
    EXPECT_NE(out.find("stopped by the user"), std::string::npos) << out;
    const auto first_end = out.find(kKeysLineEnd);
    ASSERT_NE(first_end, std::string::npos) << "the keys are shown";
    const auto view_end = out.find(kShowCursor, first_end);
    ASSERT_NE(view_end, std::string::npos);
    const std::string after_first =
        out.substr(first_end + kKeysLineEnd.size() + 2, view_end - first_end);
    EXPECT_GT(std::count(after_first.begin(), after_first.end(), '\r'), 50) << "many frames drawn";
    EXPECT_EQ(after_first.find('\n'), std::string::npos) << "no line feed after the first frame";
    EXPECT_NE(out.find(kOutline), std::string::npos) << "unlit LEDs drawn as outlines";
    std::string lines = visible(out.substr(0, view_end));
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) ASSERT_LE(line.size(), columns) << line;
    if (columns == 40) {
      EXPECT_NE(lines.find("\n  8 "), std::string::npos) << "a second row starts at LED 8";
    }
    // The first breath starts from dark: every lit cell, the dimmest included, is plainly lit.
    const std::string cell = "\x1b[48;2;";
    int lit = 0;
    for (auto at = out.find(cell); at != std::string::npos; at = out.find(cell, at + 1), ++lit) {
      int r = 0, g = 0, b = 0;
      ASSERT_EQ(std::sscanf(out.c_str() + at + cell.size(), "%d;%d;%dm", &r, &g, &b), 3);
      ASSERT_GE(std::max({r, g, b}), 64) << out.substr(at + 1, 16);
    }
    EXPECT_GT(lit, 0);
  }
}

TEST(LiveView, AnIdleImageKeepsItsLastFrameAndItsEffectUntilQuit) {
  Pty p({image("trio-white")}, kTrueColour, 80);
  p.read_for(2000ms);
  EXPECT_TRUE(p.running()) << p.output();
  p.type("q");
  EXPECT_EQ(p.wait(), 0) << p.output();
  const std::string& out = p.output();
  const auto view_end = out.find(kShowCursor);
  ASSERT_NE(view_end, std::string::npos) << out;
  const std::string view = visible(out.substr(0, view_end));
  // The status shows the moment the image went idle, as the summary gives it, and the effect that
  // sent the frame on show, as the frame log names it.
  const auto at = out.find("simulated time: ", view_end);
  ASSERT_NE(at, std::string::npos) << out;
  char idle_status[64];
  std::snprintf(idle_status, sizeof idle_status, "Ini_White  t=%.3f s  idle",
                std::stod(out.substr(at + 16)));
  EXPECT_NE(view.rfind(idle_status), std::string::npos) << idle_status << " in " << view;
  EXPECT_EQ(view.find("real time"), std::string::npos) << "no factor for a run of milliseconds";
  // The white frame is what stays: the last drawing's cells are lit, none is an outline.
  const auto last_start = out.rfind("\r\x1b[4A", view_end);  // 16 cells, numbers, status, keys
  ASSERT_NE(last_start, std::string::npos) << "drawn again while idle";
  const std::string last = out.substr(last_start, view_end - last_start);
  EXPECT_EQ(last.find(kOutline), std::string::npos);
  EXPECT_NE(last.find("\x1b[48;2;"), std::string::npos);
  EXPECT_NE(out.find("ended: the image idles", view_end), std::string::npos);
}

// Keys act at once and are not echoed; the terminal is as it was after q, and after SIGTERM. q
// ends the live view as asked; SIGTERM stops it before that, and the status says so.
TEST(LiveView, KeysAreNotEchoedAndTheTerminalIsRestoredAfterQAndSigterm) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "q");
    Pty p({image("trio-effects")}, kTrueColour, 80);
    const termios before = p.modes();
    ASSERT_TRUE(before.c_lflag & ECHO);
    p.read_for(1000ms);
    const termios during = p.modes();
    EXPECT_FALSE(during.c_lflag & ECHO);
    EXPECT_FALSE(during.c_lflag & ICANON);
    p.type("Z\r");
    p.read_for(500ms);
    EXPECT_TRUE(p.running());
    EXPECT_EQ(visible(p.output()).find('Z'), std::string::npos) << "a typed key is not echoed";
    if (by_signal) {
      p.signal(SIGTERM);
      EXPECT_EQ(p.wait(), 128 + SIGTERM) << p.output();
      EXPECT_NE(p.output().find("ended: stopped by SIGTERM"), std::string::npos) << p.output();
    } else {
      p.type("q");
      EXPECT_EQ(p.wait(), 0) << p.output();
      EXPECT_NE(p.output().find("ended: stopped by the user"), std::string::npos) << p.output();
    }
    const termios after = p.modes();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_NE(p.output().find(kShowCursor), std::string::npos) << "the cursor is shown again";
  }
}

// Space pauses: the simulated time on show stops, the status says so; space again goes on.
TEST(LiveView, SpacePausesAndResumes) {
  Pty p({image("trio-effects")}, kTrueColour, 80);
  p.read_for(1000ms);
  p.type(" ");
  p.read_for(300ms);  // the keys are read between slices of the run
  const std::size_t paused_from = p.output().size();
  p.read_for(1000ms);
  const std::string paused = p.output().substr(paused_from);
  EXPECT_NE(visible(paused).find("  paused"), std::string::npos) << visible(paused);
  const std::vector<double> while_paused = times_shown(paused);
  ASSERT_GE(while_paused.size(), 2u) << "the view is redrawn while paused";
  EXPECT_EQ(std::set<double>(while_paused.begin(), while_paused.end()).size(), 1u)
      << visible(paused);
  p.type(" ");
  const std::size_t resumed_from = p.output().size();
  p.read_for(1000ms);
  const std::vector<double> resumed = times_shown(p.output().substr(resumed_from));
  ASSERT_FALSE(resumed.empty());
  EXPECT_GT(resumed.back(), while_paused.back() + 0.5);
  p.type("q");
  EXPECT_EQ(p.wait(), 0);
}

// Without 24-bit colour (NO_COLOR, or a dumb terminal) lit LEDs are letters, unlit ones outlines.
TEST(LiveView, NoColourStillShowsWhichLedsAreLit) {
  for (const char* env : {"NO_COLOR=1", "TERM=dumb"}) {
    SCOPED_TRACE(env);
    Pty p({image("trio-white")}, {env, "COLORTERM=truecolor"}, 80);
    p.read_for(1000ms);
    p.type("q");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.output().find("48;2;"), std::string::npos);
    EXPECT_EQ(p.output().find("38;2;"), std::string::npos);
    EXPECT_NE(visible(p.output()).find("WWWW WWWW"), std::string::npos)
        << "the white frame" << p.output();
  }
}

// TERM=dumb: no escape sequence at all; in the live view a block for each effect shown, not one a
// moment.
TEST(LiveView, ADumbTerminalGetsTextOnly) {
  Pty p({image("trio-effects")}, {"TERM=dumb"}, 80);
  p.read_for(1500ms);
  p.type("q");
  EXPECT_EQ(p.wait(), 0);
  EXPECT_EQ(p.output().find('\x1b'), std::string::npos) << p.output();
  std::size_t blocks = 0;
  for (std::size_t at = p.output().find("q quits"); at != std::string::npos;
       at = p.output().find("q quits", at + 1))
    ++blocks;
  // Before the first frame, then the dot-correction frame's call and the first breath.
  EXPECT_GE(blocks, 1u);
  EXPECT_LE(blocks, 4u) << p.output();

  // A batch run's progress line: redrawn over itself with a carriage return and spaces.
  Pty batch({"--batch", "--passes", "2", image("single-breath")}, {"TERM=dumb"}, 80);
  EXPECT_EQ(batch.wait(), 0);
  EXPECT_NE(batch.output().find("\rpass 1 of 2"), std::string::npos) << batch.output();
  EXPECT_EQ(batch.output().find('\x1b'), std::string::npos) << batch.output();
}

// A batch run with standard error on a terminal shows one line of progress, taken away before
// the summary; with standard error in a file, none.
TEST(ProgressLine, OnATerminalOnlyAndClearedBeforeTheSummary) {
  const std::vector<std::string> args = {"--batch", "--passes", "3", image("single-breath")};
  Pty p(args, {}, 80);
  EXPECT_EQ(p.wait(), 0);
  const std::string& out = p.output();
  const auto summary = out.find("board: ");
  ASSERT_NE(summary, std::string::npos) << out;
  const auto line = out.rfind("\rpass ", summary);
  ASSERT_NE(line, std::string::npos) << "a progress line: " << out;
  EXPECT_NE(out.substr(line, 40).find("of 3  t="), std::string::npos) << out.substr(line, 80);
  EXPECT_EQ(out.rfind("\r\x1b[K", summary), summary - 4) << "cleared just before the summary";
  EXPECT_EQ(visible(out.substr(0, summary)).find('\n'), std::string::npos) << "one line, redrawn";

  const std::string err_file =
      (std::filesystem::temp_directory_path() / ("progress_" + std::to_string(::getpid())))
          .string();
  Pty to_file(args, {}, 80, err_file.c_str());
  EXPECT_EQ(to_file.wait(), 0);
  EXPECT_EQ(to_file.output().find("\rpass "), std::string::npos) << to_file.output();
  EXPECT_NE(to_file.output().find("board: "), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(err_file), 0u);
  std::filesystem::remove(err_file);
}

}  // namespace
