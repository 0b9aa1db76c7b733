// boardsim's live view in a pseudo-terminal: drawn in place (no line feed after the first frame),
// within the terminal's width, unlit LEDs visible, the hint shown; an idle image keeps its frame.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "terminal_text.h"

namespace {

using namespace std::chrono_literals;

// boardsim on a terminal of `columns`; what it wrote, and whether it was still running when
// interrupted after `before_interrupt`.
struct LiveRun {
  std::string output;
  bool running_when_interrupted = false;
  int status = -1;
};

void drain(int fd, std::string& into, std::chrono::milliseconds for_how_long) {
  const auto end = std::chrono::steady_clock::now() + for_how_long;
  char buf[8192];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;  // the child closed the terminal
    into.append(buf, static_cast<std::size_t>(n));
  }
}

LiveRun run_live(const std::string& image, unsigned short columns,
                 std::chrono::milliseconds before_interrupt) {
  LiveRun r;
  winsize ws{};
  ws.ws_row = 30;
  ws.ws_col = columns;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    ::execl(BOARDSIM_PROGRAM, BOARDSIM_PROGRAM, image.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) return r;
  drain(master, r.output, before_interrupt);
  r.running_when_interrupted = ::waitpid(pid, &r.status, WNOHANG) == 0;
  ::kill(pid, SIGINT);
  drain(master, r.output, 3s);
  int raw = 0;
  if (::waitpid(pid, &raw, 0) == pid)
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  ::close(master);
  return r;
}

const std::string kHintLineEnd = "Ctrl-C quits\x1b[K";
const std::string kShowCursor = "\x1b[?25h";
const std::string kOutline = "\x1b[38;2;128;128;128m[";

TEST(LiveView, RedrawsInPlaceWithinTheWidth) {
  const std::string image = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";
  for (unsigned short columns : {40, 120}) {
    SCOPED_TRACE(columns);
    const LiveRun r = run_live(image, columns, 2500ms);
    EXPECT_TRUE(r.running_when_interrupted);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("stopped by the user"), std::string::npos) << r.output;
    const auto first_end = r.output.find(kHintLineEnd);
    ASSERT_NE(first_end, std::string::npos) << "the hint is shown";
    const auto view_end = r.output.find(kShowCursor, first_end);
    ASSERT_NE(view_end, std::string::npos);
    const std::string after_first =
        r.output.substr(first_end + kHintLineEnd.size() + 2, view_end - first_end);
    EXPECT_GT(std::count(after_first.begin(), after_first.end(), '\r'), 50) << "many frames drawn";
    EXPECT_EQ(after_first.find('\n'), std::string::npos) << "no line feed after the first frame";
    EXPECT_NE(r.output.find(kOutline), std::string::npos) << "unlit LEDs drawn as outlines";
    std::string lines = visible(r.output.substr(0, view_end));
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) ASSERT_LE(line.size(), columns) << line;
    if (columns == 40) {
      EXPECT_NE(lines.find("\n  8 "), std::string::npos) << "a second row starts at LED 8";
    }
  }
}

TEST(LiveView, AnIdleImageKeepsItsLastFrameUntilInterrupted) {
  const LiveRun r = run_live(std::string(FIRMWARE_OUTPUT_DIR) + "/trio-white.elf", 80, 2000ms);
  EXPECT_TRUE(r.running_when_interrupted) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  const auto view_end = r.output.find(kShowCursor);
  ASSERT_NE(view_end, std::string::npos) << r.output;
  const std::string view = visible(r.output.substr(0, view_end));
  // The status shows the moment the image went idle, as the summary gives it.
  const auto at = r.output.find("simulated time: ", view_end);
  ASSERT_NE(at, std::string::npos) << r.output;
  char idle_status[64];
  std::snprintf(idle_status, sizeof idle_status, "t=%.3f s  idle", std::stod(r.output.substr(at + 16)));
  EXPECT_NE(view.rfind(idle_status), std::string::npos) << idle_status << " in " << view;
  EXPECT_EQ(view.find("real time"), std::string::npos) << "no factor for a run of milliseconds";
  // The white frame is what stays: the last drawing's cells are lit, none is an outline.
  const auto last_start = r.output.rfind("\r\x1b[4A", view_end);  // 16 cells, numbers, status, hint
  ASSERT_NE(last_start, std::string::npos) << "drawn again while idle";
  const std::string last = r.output.substr(last_start, view_end - last_start);
  EXPECT_EQ(last.find(kOutline), std::string::npos);
  EXPECT_NE(last.find("\x1b[48;2;"), std::string::npos);
  EXPECT_NE(r.output.find("ended: the image idles", view_end), std::string::npos);
}

}  // namespace
