// gdb-multiarch against boardsim's server on the trio-effects image: breakpoints, registers, memory,
// a single step and a variable write, and the frames seen under the debugger against a plain run;
// the interrupt byte and stop signals during a session.

#include <gtest/gtest.h>
#include <signal.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "child_process.h"
#include "debugged_run.h"
#include "gdb_client.h"
#include "images.h"
#include "output_checks.h"
#include "scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::DebuggedRun;
using test_support::read_lines;
using test_support::read_text;

const std::string kImage = test_support::image_path("trio-effects");
constexpr const char* kFrames = "40";

class GdbSession : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(std::filesystem::exists(kImage)) << kImage << " is not built"; }
  std::string path(const std::string& name) const { return scratch_.path(name); }

  test_support::ScratchDir scratch_{"gdb_session_test"};
};

// "name=value" lines that the gdb script prints.
std::map<std::string, long> printed_values(const std::string& output) {
  std::map<std::string, long> values;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);) {
    auto equals = l.find('=');
    if (l.empty() || l[0] != '@' || equals == std::string::npos) continue;
    values[l.substr(1, equals - 1)] = std::atol(l.c_str() + equals + 1);
  }
  return values;
}

// The channel values of one JSON Lines frame, and the rest of the line with them cut out.
std::pair<std::vector<int>, std::string> split_frame(const std::string& line) {
  const std::string key = "\"values\":[";
  auto begin = line.find(key);
  auto end = line.find(']', begin);
  if (begin == std::string::npos || end == std::string::npos) return {{}, line};
  std::vector<int> values;
  std::istringstream in(line.substr(begin + key.size(), end - begin - key.size()));
  for (std::string v; std::getline(in, v, ',');) values.push_back(std::stoi(v));
  return {values, line.substr(0, begin) + line.substr(end)};
}

// A frame line's cycle, and the line without its cycle and time.
long frame_cycle(const std::string& rest) {
  const std::string key = "\"cycle\":";
  return std::stol(rest.substr(rest.find(key) + key.size()));
}
std::string without_time(const std::string& rest) {
  const auto begin = rest.find("\"cycle\":");
  const auto end = rest.find("\"kind\":");
  return rest.substr(0, begin) + rest.substr(end);
}

std::string run_gdb(const std::string& script_path, int seconds = 120) {
  return test_support::run_gdb_script(GDB_PROGRAM, script_path, seconds);
}

TEST_F(GdbSession, BreakReadStepWriteDetachLeavesTheFramesAlone) {
  ChildProcess plain({BOARDSIM_PROGRAM, "--batch", "--frames", kFrames, "--frames-out", path("plain.jsonl"), kImage},
                     path("plain.out"), path("plain.err"));
  ASSERT_TRUE(plain.started());
  ASSERT_EQ(plain.wait(120s), 0) << read_text(path("plain.err"));

  DebuggedRun run(BOARDSIM_PROGRAM, {"--frames", kFrames, "--frames-out", path("debugged.jsonl"), kImage},
                 path("debugged.out"), path("debugged.err"));
  ChildProcess& debugged = run.process();
  ASSERT_TRUE(debugged.started());
  int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(path("debugged.err"));

  // Frame 1 is the first grayscale frame (all dark), frame 2 the second (red at curve level 1).
  std::ofstream(path("session.gdb")) << "set pagination off\n"
                                        "set confirm off\n"
                                        "file " << kImage << "\n"
                                        "target remote 127.0.0.1:" << port << "\n"
                                        "break SendGSData\n"
                                        "continue\n"
                                        "printf \"@r0_is_gsdata=%d\\n\", $r0 == (unsigned)&GSdata\n"
                                        "printf \"@first_red0=%d\\n\", GSdata[0]\n"
                                        "printf \"@pc_at_entry=%d\\n\", (unsigned)$pc == (unsigned)&SendGSData\n"
                                        "continue\n"
                                        "printf \"@second_red0_is_level1=%d\\n\", GSdata[0] == color2pwm[1]\n"
                                        "printf \"@second_green0=%d\\n\", GSdata[16]\n"
                                        "printf \"@sp_in_ram=%d\\n\", $sp >= 0x20000000 && $sp < 0x20010000\n"
                                        "stepi\n"
                                        "printf \"@step_bytes=%d\\n\", (unsigned)$pc - (unsigned)&SendGSData\n"
                                        "set var GSdata[5] = 1234\n"
                                        "printf \"@written=%d\\n\", GSdata[5]\n"
                                        "continue\n"
                                        "printf \"@third_red5_is_level2=%d\\n\", GSdata[5] == color2pwm[2]\n"
                                        "delete\n"
                                        "detach\n";
  std::string output = run_gdb(path("session.gdb"));
  ASSERT_EQ(debugged.wait(120s), 0) << read_text(path("debugged.err")) << output;

  auto values = printed_values(output);
  const std::map<std::string, long> expected = {
      {"r0_is_gsdata", 1}, {"first_red0", 0}, {"pc_at_entry", 1},   {"second_red0_is_level1", 1},
      {"second_green0", 0}, {"sp_in_ram", 1}, {"written", 1234}, {"third_red5_is_level2", 1}};
  for (const auto& [name, value] : expected) {
    ASSERT_TRUE(values.count(name)) << name << " missing from gdb's output:\n" << output;
    EXPECT_EQ(values[name], value) << name << "\n" << output;
  }
  // One Thumb instruction: 2 or 4 bytes.
  EXPECT_TRUE(values["step_bytes"] == 2 || values["step_bytes"] == 4) << values["step_bytes"];
  EXPECT_NE(output.find("Breakpoint 1, SendGSData"), std::string::npos) << output;

  // Under the debugger the same frames at the same cycles, but for the value written into frame 2.
  // A 0-bit costs the link one cycle more than a 1-bit (its data call has one more branch), so
  // from frame 2 on every frame comes that many cycles earlier per 1-bit the written value adds.
  constexpr long kZeroBitExtraCycles = 1;
  auto plain_frames = read_lines(path("plain.jsonl"));
  auto debugged_frames = read_lines(path("debugged.jsonl"));
  ASSERT_EQ(plain_frames.size(), 40u);
  ASSERT_EQ(debugged_frames.size(), plain_frames.size());
  long shift = 0;
  for (std::size_t i = 0; i < plain_frames.size(); ++i) {
    auto [plain_values, plain_rest] = split_frame(plain_frames[i]);
    auto [debugged_values, debugged_rest] = split_frame(debugged_frames[i]);
    ASSERT_EQ(debugged_values.size(), plain_values.size()) << "frame " << i;
    if (i == 2) {
      EXPECT_EQ(debugged_values[5], 1234);
      const long ones_added = std::popcount(1234u & 0xFFFu) - std::popcount(static_cast<unsigned>(plain_values[5]) & 0xFFFu);
      shift = -ones_added * kZeroBitExtraCycles;
      plain_values[5] = 1234;
    }
    EXPECT_EQ(frame_cycle(debugged_rest) - frame_cycle(plain_rest), shift) << "frame " << i;
    EXPECT_EQ(without_time(debugged_rest), without_time(plain_rest)) << "frame " << i;
    EXPECT_EQ(debugged_values, plain_values) << "frame " << i;
  }
}

// A breakpoint set on code that has run already (and was translated by the engine) still stops it.
TEST_F(GdbSession, BreakpointOnCodeThatAlreadyRan) {
  DebuggedRun run(BOARDSIM_PROGRAM, {"--frames", "5", kImage}, path("out"), path("err"));
  ChildProcess& debugged = run.process();
  ASSERT_TRUE(debugged.started());
  int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(path("err"));
  // The return address of the second SendGSData call lies in the effect's frame loop, which has
  // run once already.
  std::ofstream(path("rerun.gdb")) << "set pagination off\n"
                                      "set confirm off\n"
                                      "file " << kImage << "\n"
                                      "target remote 127.0.0.1:" << port << "\n"
                                      "break SendGSData\n"
                                      "continue\n"
                                      "continue\n"
                                      "printf \"@return_address=%u\\n\", $lr & ~1\n"
                                      "delete\n"
                                      "break *($lr & ~1)\n"
                                      "continue\n"
                                      "printf \"@stopped_at=%u\\n\", (unsigned)$pc\n"
                                      "kill\n";
  std::string output = run_gdb(path("rerun.gdb"), 30);
  debugged.wait(60s);
  auto values = printed_values(output);
  ASSERT_TRUE(values.count("return_address")) << output;
  ASSERT_TRUE(values.count("stopped_at")) << "the breakpoint never stopped the run:\n" << output;
  EXPECT_EQ(values["stopped_at"], values["return_address"]);
}

// The raw interrupt byte stops the running simulator, and `k` ends boardsim.
TEST_F(GdbSession, InterruptStopsTheRunAndKillEndsIt) {
  DebuggedRun run(BOARDSIM_PROGRAM, {kImage}, path("out"), path("err"));
  ChildProcess& debugged = run.process();
  ASSERT_TRUE(debugged.started());
  int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(path("err"));

  test_support::RawGdbConnection gdb(port);
  ASSERT_TRUE(gdb.connected());
  ASSERT_TRUE(gdb.send("$c#63"));
  EXPECT_EQ(gdb.read(1), "+");
  std::this_thread::sleep_for(300ms);  // the show runs
  ASSERT_TRUE(gdb.send("\x03"));
  EXPECT_EQ(gdb.read(7), "$S02#b5");
  ASSERT_TRUE(gdb.send("+$k#6b"));
  EXPECT_EQ(gdb.read(1), "+");
  gdb.close();
  EXPECT_EQ(debugged.wait(60s), 0) << read_text(path("err"));
  // It ran while the client waited: frames went out before the interrupt.
  EXPECT_NE(read_text(path("out")).find("frames"), std::string::npos);
}

// A stop signal to boardsim ends the session at once, whatever gdb is doing: the connection is
// closed, the outputs completed, and the status is the signal's. The interrupt byte from gdb still
// only stops the target. A session at the difference comes after the run: the run's status stands.
TEST_F(GdbSession, AStopSignalEndsTheSessionAndTheRun) {
  const std::string variant = test_support::image_path("test-only/trio-effects-variant");
  const struct {
    const char* name;
    std::vector<std::string> args;  // before the image
    bool connect;
    bool interrupt;  // gdb interrupts the running target first
    int signal;
    const char* ended;
    int status;
    const char* resume = "$c#63";  // what gdb sends when it connects
  } rows[] = {
      {"waiting for gdb", {}, false, false, SIGTERM, "ended: stopped by SIGTERM\n", 143},
      {"the target running", {}, true, false, SIGINT, "ended: stopped by the user (SIGINT)\n", 130},
      {"the target stopped by gdb's interrupt", {}, true, true, SIGHUP,
       "ended: stopped by SIGHUP\n", 129},
      {"waiting for gdb at the difference",
       {"--compare", kImage, "--gdb-at-difference"},
       false,
       false,
       SIGTERM,
       "ended: the run differs from the --compare reference\n",
       4},
      // The first trip back replays the run from reset: the signal ends it on the way.
      {"going back from the difference",
       {"--compare", kImage, "--gdb-at-difference"},
       true,
       false,
       SIGTERM,
       "ended: the run differs from the --compare reference\n",
       4,
       "$bc#c5"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> args = {"--frames-out", path("f.jsonl")};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back(row.args.empty() ? kImage : variant);
    DebuggedRun run(BOARDSIM_PROGRAM, args, path("out"), path("err"));
    ChildProcess& debugged = run.process();
    const int port = run.wait_for_port();
    ASSERT_GT(port, 0) << read_text(path("err"));
    std::optional<test_support::RawGdbConnection> gdb;
    if (row.connect) {
      gdb.emplace(port);
      ASSERT_TRUE(gdb->connected());
      ASSERT_TRUE(gdb->send(row.resume));
      EXPECT_EQ(gdb->read(1), "+");
      std::this_thread::sleep_for(300ms);  // the show runs
    }
    if (row.interrupt) {
      ASSERT_TRUE(gdb->send("\x03"));
      EXPECT_EQ(gdb->read(7), "$S02#b5");
      ASSERT_TRUE(gdb->send("+"));
    }
    ::kill(debugged.pid(), row.signal);
    if (gdb) {
      EXPECT_TRUE(gdb->closed_by_peer());
    }
    EXPECT_EQ(debugged.wait(10s), row.status) << read_text(path("err"));
    const std::string summary = read_text(path("out"));
    EXPECT_NE(summary.find(row.ended), std::string::npos) << summary;
    // What ran is in the frame log; waiting for gdb before the run, nothing ran.
    const bool ran = row.connect || !row.args.empty();
    const std::string frames = read_text(path("f.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(path("f.jsonl")));
    EXPECT_TRUE(ran ? test_support::jsonl_whole(frames) : frames.empty()) << frames.size();
    EXPECT_EQ(test_support::leftovers(scratch_.dir()), std::vector<std::string>{});
  }
}

}  // namespace
