// Scripted gdb-multiarch sessions against boardsim on the real images, one row each: watchpoints of
// each kind, the idle image under the debugger, the run's limits, monitor commands, writes into the
// peripheral pages, and letting go on detach or disconnect. Each row checks what gdb printed, boardsim's summary and exit status,
// and where it matters that the frames equal those of a run without the debugger.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "debugged_run.h"
#include "gdb_client.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::DebuggedRun;
using test_support::read_text;

struct Script {
  const char* name;
  const char* image;
  std::vector<std::string> args;           // boardsim's, before the image
  const char* commands;                    // the gdb commands after `target remote`
  std::vector<std::string> gdb_shows;      // in this order in gdb's output
  std::vector<std::string> summary_shows;  // in boardsim's standard output
  // The frame log (--frames-out), the VCD and the page equal those of the same run without --gdb.
  bool frames_as_without_debugger = false;
  int exit_status = 0;
  std::vector<std::string> gdb_never_shows = {};
  std::vector<std::string> stderr_shows = {};  // boardsim's standard error
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

std::string run_gdb(const std::string& script_path) {
  return test_support::run_gdb_script(GDB_PROGRAM, script_path, 600);
}

// The text after `key` up to `end` (or the end of `text`).
std::string field_after(const std::string& text, const std::string& key, char end) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  return text.substr(begin, text.find(end, begin) - begin);
}

// Where `wanted` lies in `text` from `from` on, or npos.
std::size_t find_from(const std::string& text, const std::string& wanted, std::size_t from) {
  return from == std::string::npos ? std::string::npos : text.find(wanted, from);
}

const Script kScripts[] = {
    {"WriteWatchpointStopsAfterTheStoreInLedSet",
     "trio-white",
     {"--frames", "2"},
     "watch GSdata[0]\n"
     "continue\n"
     "x/i $pc - 4\n"
     "detach\n",
     {"Hardware watchpoint 1: GSdata[0]", "Old value = 0", "New value = 4000",
      "LED_Set (Num=0, GS_Red=4000", "str.w"},
     {"ended: frame limit (2)", "frames: 2 "}},
    {"ReadWatchpointOnAFlashTable",
     "trio-effects",
     {"--frames", "40"},
     "rwatch color2pwm[10]\n"
     "continue\n"
     "monitor info\n"
     "detach\n",
     {"Hardware read watchpoint 1: color2pwm[10]", "Value = 3", "show_level",
      "effect: breath_fresh_Red"},
     {"ended: frame limit (40)", "frames: 40 "}},
    {"PinWatchpointStopsAtThePinStoreAndGoesAway",
     "trio-effects",
     {"--frames", "40"},
     "watch *(unsigned char*)0x40004c42\n"  // port 5's output: the shift clock and the latch
     "continue\n"
     "x/i $pc - 2\n"
     "continue\n"
     "x/i $pc - 2\n"
     "delete\n"
     "continue\n"
     "detach\n",
     {"Old value = 0 '\\000'", "New value = 2 '\\002'", "in GPIO_setOutputHighOnPin",
      "strh\tr3, [r2, #2]", "Old value = 2 '\\002'", "New value = 0 '\\000'",
      "in GPIO_setOutputLowOnPin", "strh\tr3, [r2, #2]",
      "stopped at the run's limit (frame limit (40))", "SIGTRAP"},
     {"ended: frame limit (40)", "frames: 40 "},
     true},
    {"IdleImageGoesOnIdlingUnderTheDebugger",
     "trio-white",
     {},
     "break exit_loop\n"
     "continue\n"
     "printf \"@gs0=%d\\n\", GSdata[0]\n"
     "continue\n"
     "printf \"@pc_in_loop=%d\\n\", $pc == (unsigned)&exit_loop\n"
     "detach\n",
     {"Breakpoint 1, exit_loop", "@gs0=4000", "Breakpoint 1, exit_loop", "@pc_in_loop=1"},
     {"ended: the image idles", "frames: 2 "}},
    {"RunLimitStopsTheTargetAndGdbStaysAttached",
     "trio-effects",
     {"--frames", "5"},
     "continue\n"
     "continue\n"
     "printf \"@still_here=%d\\n\", $sp != 0\n"
     "detach\n",
     {"stopped at the run's limit (frame limit (5))", "SIGTRAP",
      "stopped at the run's limit (frame limit (5))", "@still_here=1"},
     {"ended: frame limit (5)", "frames: 5 "}},
    {"DetachWithABreakpointSetLetsTheRunGoOn",
     "trio-effects",
     {"--frames", "40"},
     "break SendGSData\n"
     "continue\n"
     "watch GSdata[3]\n"
     "detach\n",
     {"Breakpoint 1, SendGSData", "Hardware watchpoint 2", "detached"},
     {"ended: frame limit (40)", "frames: 40 "},
     true},
    {"DisconnectWithABreakpointSetLetsTheRunGoOn",
     "trio-effects",
     {"--frames", "40"},
     "break SendGSData\n"
     "continue\n"
     "disconnect\n",
     {"Breakpoint 1, SendGSData"},
     {"ended: frame limit (40)", "frames: 40 "},
     true},
    {"MonitorRunsToAFrameAnEffectAndAMoment",
     "trio-effects",
     {},
     "monitor help\n"
     "monitor frame 100\n"
     "monitor effect breath_fresh_Green\n"
     "maintenance flush register-cache\n"
     "bt 1\n"
     "monitor time 2.5\n"
     "monitor info\n"
     "monitor frame 0\n"
     "monitor bogus\n"
     "kill\n",
     {"monitor frame N", "frame 100 latched at", "breath_fresh_Green called from main at",
      "breath_fresh_Green ()", "at 2.5", "effect: breath_fresh_Green", "LED 15",
      "wants a frame count", "unknown monitor command"},
     {"stopped by the user"}},
    // After N stepi, N reverse-stepi: the registers and the stack memory the steps wrote as at
    // the start.
    {"ReverseStepsGiveBackTheStart",
     "trio-effects",
     {"--frames", "10"},
     "break SendGSData\n"
     "continue\n"
     "delete\n"
     "set $pc0 = $pc\nset $sp0 = $sp\nset $lr0 = $lr\nset $r4_0 = $r4\nset $r7_0 = $r7\n"
     "set $below0 = *(unsigned*)($sp - 4)\nset $below1 = *(unsigned*)($sp - 24)\n"
     "stepi 8\n"
     "printf \"@moved=%d\\n\", $pc != $pc0 && $sp != $sp0\n"
     "printf \"@pushed=%d\\n\", *(unsigned*)($sp0 - 4) != $below0\n"
     "reverse-stepi 8\n"
     "printf \"@registers_back=%d\\n\", $pc == $pc0 && $sp == $sp0 && $lr == $lr0 && $r4 == $r4_0 "
     "&& $r7 == $r7_0\n"
     "printf \"@memory_back=%d\\n\", *(unsigned*)($sp0 - 4) == $below0 && *(unsigned*)($sp0 - 24) "
     "== $below1\n"
     "detach\n",
     {"@moved=1", "@pushed=1", "@registers_back=1", "@memory_back=1"},
     {"ended: frame limit (10)", "frames: 10 "},
     true},
    // Back from frame 200 to the call that sent the frame before; forward again past the live end;
    // the frame log is the plain run's.
    {"ReverseContinueStopsAtThePreviousCall",
     "trio-effects",
     {"--frames", "210"},
     "monitor frame 200\n"
     "break SendGSData\n"
     "reverse-continue\n"
     "monitor info\n"
     "continue\n"
     "monitor info\n"
     "detach\n",
     {"frame 200 latched", "Breakpoint 1, SendGSData", "frames latched: 199",
      "Breakpoint 1, SendGSData", "frames latched: 200"},
     {"ended: frame limit (210)", "frames: 210 "},
     true},
    // A write watchpoint and reverse-continue stop at the store that last changed the value (gdb
    // shows the values as they change going back); forward again, the same store.
    {"WatchpointInReverseStopsAtTheStore",
     "trio-effects",
     {"--frames", "10"},
     "break SendGSData\n"
     "continue\ncontinue\ncontinue\n"
     "delete\n"
     "watch GSdata[0]\n"
     "reverse-continue\n"
     "x/i $pc\n"
     "continue\n"
     "detach\n",
     {"Old value = 1", "New value = 0", "LED_Set (Num=0, GS_Red=1", "str.w\tr1, [r4, r0, lsl #2]",
      "Old value = 0", "New value = 1"},
     {"ended: frame limit (10)", "frames: 10 "},
     true},
    // Back past the start: gdb says so and stands at reset; monitor reset goes there too, and
    // continuing from it replays the run: the frames are those of a fresh run.
    {"HistoryBeginsAtResetAndResetReplays",
     "trio-effects",
     {"--frames", "40"},
     "reverse-stepi\n"
     "monitor frame 20\n"
     "reverse-continue\n"
     "monitor frame 30\n"
     "monitor reset\n"
     "monitor info\n"
     "continue\n"
     "detach\n",
     {"No more reverse-execution history", "frame 20 latched", "No more reverse-execution history",
      "Reset_Handler", "the core is in the past", "the board is at reset", "frames latched: 0",
      "stopped at the run's limit (frame limit (40))"},
     {"ended: frame limit (40)", "frames: 40 "},
     true},
    // Gone back into the idle loop after idling a while, with the least history: each step back
    // is an instruction back, and going back to reset returns.
    {"ReverseOverTheIdleLoopReturns",
     "trio-white",
     {"--gdb-history", "1"},
     "monitor time 2\n"
     "reverse-stepi\n"
     "reverse-stepi\n"
     "printf \"@in_loop=%d\\n\", $pc == (unsigned)&exit_loop\n"
     "reverse-continue\n"
     "detach\n",
     {"at 2", "@in_loop=1", "No more reverse-execution history"},
     {"ended: the image idles", "frames: 2 "}},
    // The command file's moves refresh gdb's view: the backtrace after each is where the core now
    // is (forward to an effect, then back to a frame latched already); an unknown effect gets the
    // names main calls.
    {"CommandFileMovesAndRefreshesInOneGo",
     "trio-effects",
     {"--frames", "600"},
     "source " SOURCE_DIR "/sim/gdb/boardsim.gdb\n"
     "sim-frame 200\n"
     "sim-time 1.5\n"
     "sim-effect breath_fresh_Green\n"
     "bt 1\n"
     "sim-frame 3\n"
     "bt\n"
     "monitor info\n"
     "monitor effect ChasingEfect_Red\n"
     "monitor effect LED_Set\n"
     "sim-reset\n"
     "bt\n"
     "continue\n"
     "detach\n",
     {"frame 200 latched at", "at 1.5", "breath_fresh_Green called from main at",
      "#0  breath_fresh_Green ()", "frame 3 latched at", "back in the history", "SendGSData (",
      "breath_fresh_Red ()", "frames latched: 3", "last frame: index 2,",
      "main calls no function \"ChasingEfect_Red\"; did you mean ChasingEffect_Red?",
      "main calls: ", "ChasingEffect_Wait", "main calls no function \"LED_Set\"",
      "the board is at reset", "#0  Reset_Handler ()",
      "stopped at the run's limit (frame limit (600))"},
     {"ended: frame limit (600)", "frames: 600 "},
     true},
    // Held at the pass limit before the next pass's first effect, monitor info and bt agree.
    {"AtThePassLimitInfoNamesTheFunctionOfTheBacktrace",
     "trio-effects",
     {"--passes", "1"},
     "continue\n"
     "monitor info\n"
     "bt 1\n"
     "detach\n",
     {"stopped at the run's limit (one show pass)", "effect: breath_fresh_Red",
      "#0  breath_fresh_Red ()"},
     {"ended: one show pass"}},
    // The reset path is nobody's callee: a backtrace in the exit loop ends there.
    {"BacktraceInTheExitLoopEndsThere",
     "trio-white",
     {},
     "break exit_loop\n"
     "continue\n"
     "bt\n"
     "printf \"@after_bt\\n\"\n"
     "detach\n",
     {"Breakpoint 1, exit_loop", "#0  exit_loop ()", "@after_bt"},
     {"ended: the image idles"},
     false,
     0,
     {"#1 ", "Cannot access memory", "Backtrace stopped"}},
    // gdb says only "Cannot access memory" for a refused memory write: boardsim says why. The last
    // command, so that gdb's batch ends there.
    {"MemoryWriteInThePastSaysWhyOnStderr",
     "trio-effects",
     {"--frames", "10"},
     "break SendGSData\n"
     "continue\n"
     "reverse-stepi\n"
     "set {int}0x20000044 = 5\n",
     {"Cannot access memory at address 0x20000044"},
     {},
     false,
     0,
     {},
     {"boardsim: memory write at 0x20000044 refused: the core is in the past"}},
    // In the past, writes are refused with the reason; the last command, so that gdb's batch
    // ends there.
    {"WritesInThePastAreRefused",
     "trio-effects",
     {"--frames", "10"},
     "break SendGSData\n"
     "continue\n"
     "reverse-stepi\n"
     "set var $r0 = 1\n",
     {"Could not write register", "the core is in the past"},
     {}},
    // A write into the watchdog's page (served from a copy beside the port page) goes through the
    // watchdog's model as a store of the core would: the password is not kept and a load reads the
    // model's register; a byte store carries no password, the fault the device would reset on.
    {"WatchdogWritesGoThroughItsModel",
     "trio-white",
     {"--frames", "2"},
     "break SendGSData\n"
     "continue\n"
     "set {unsigned short}0x4000480c = 0x5a80\n"
     "printf \"@ctl=%#x\\n\", *(unsigned short*)0x4000480c\n"
     "set {unsigned char}0x4000480c = 0x80\n"
     "continue\n"
     "detach\n",
     {"Breakpoint 1, SendGSData", "@ctl=0x80\n", "SIGSEGV"},
     {"ended: firmware fault", "faults: watchdog written without its password (0x0080, 1 bytes)",
      "(SendGSData)"},
     false,
     3},
    // Beside a peripheral page, in its engine page, there is nothing to write: refused, and the run
    // does not fault. The last command, so that gdb's batch ends there.
    {"WritesBesideAPeripheralPageAreRefused",
     "trio-white",
     {"--frames", "2"},
     "break SendGSData\n"
     "continue\n"
     "set {int}0x40010000 = 1\n",
     {"Breakpoint 1, SendGSData", "Cannot access memory at address 0x40010000"},
     {"faults: none"}},
    // reverse-finish (gdb's breakpoint at the caller, then bc) goes back to the call.
    {"ReverseFinishGoesBackToTheCall",
     "trio-effects",
     {"--frames", "10"},
     "break LED_Set\n"
     "continue\n"
     "continue\n"
     "delete\n"
     "reverse-finish\n"
     "x/i $pc\n"
     "bt 1\n"
     "detach\n",
     {"LED_Set (Num=1", "in (anonymous namespace)::show_all", "bl\t0x", "<LED_Set"},
     {"ended: frame limit (10)", "frames: 10 "},
     true},
    // At the first frame that differs from the reference, gdb has the history before it: a watch on
    // the changed LED's element and reverse-continue stop in the chase that wrote it.
    {"OpensAtTheDifferenceWithHistory",
     "test-only/trio-effects-variant",
     {"--compare", test_support::image_path("trio-effects"), "--gdb-at-difference"},
     "monitor info\n"
     "watch GSdata[17]\n"  // LED 1 green
     "reverse-continue\n"
     "bt\n"
     // Back again: every frame before writes the same value, and the next change is hundreds of
     // frames back, reached in one trip.
     "reverse-continue\n"
     "detach\n",
     {"frames latched: 4422", "effect: ChasingEffect_Green", "Old value = 1131", "New value = 0",
      "LED_Set (Num=1, GS_Red=0, GS_Green=1131", "chase (pattern=", "ChasingEffect_Green ()",
      "Old value = 0", "New value = 1", "LED_Set (Num=1"},
     {"differs from", "at frame 4421", "LED 1 green 1131 (reference 1130)"},
     false,
     4,
     {},
     // The first trip back replays 20 s of the run from reset: over a second, told as it goes.
     {"boardsim: replaying the run: at "}},
};

class GdbScript : public ::testing::TestWithParam<Script> {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  test_support::ScratchDir scratch_{"gdb_scripts_test"};
};

TEST_P(GdbScript, GdbAndTheSummaryShowWhatTheRowSays) {
  const Script& s = GetParam();
  const std::string image = test_support::image_path(s.image);
  ASSERT_TRUE(std::filesystem::exists(image)) << image << " is not built";
  std::vector<std::string> args = s.args;
  args.insert(args.end(), {"--frames-out", path("debugged.jsonl"), "--vcd", path("debugged.vcd"), "--html",
                           path("debugged.html"), image});
  DebuggedRun run(BOARDSIM_PROGRAM, args, path("out"), path("err"));
  ASSERT_TRUE(run.process().started());
  const int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(path("err"));
  std::ofstream(path("script.gdb")) << "set pagination off\nset confirm off\nfile " << image
                                    << "\ntarget remote 127.0.0.1:" << port << "\n"
                                    << s.commands;
  const std::string shown = run_gdb(path("script.gdb"));
  const auto status = run.process().wait(600s);
  const std::string summary = read_text(path("out"));
  EXPECT_EQ(status, s.exit_status) << read_text(path("err")) << shown;

  std::size_t at = 0;
  for (const std::string& wanted : s.gdb_shows) {
    const std::size_t found = find_from(shown, wanted, at);
    EXPECT_NE(found, std::string::npos) << "gdb did not show \"" << wanted << "\" (in order):\n"
                                        << shown;
    if (found != std::string::npos) at = found + wanted.size();
  }
  for (const std::string& wanted : s.summary_shows)
    EXPECT_NE(summary.find(wanted), std::string::npos) << wanted << "\n" << summary << shown;
  for (const std::string& unwanted : s.gdb_never_shows)
    EXPECT_EQ(shown.find(unwanted), std::string::npos) << unwanted << "\n" << shown;
  const std::string errors = read_text(path("err"));
  for (const std::string& wanted : s.stderr_shows)
    EXPECT_NE(errors.find(wanted), std::string::npos) << wanted << "\n" << errors;

  if (s.frames_as_without_debugger) {
    std::vector<std::string> plain_args = s.args;
    plain_args.insert(plain_args.begin(), "--batch");
    plain_args.insert(plain_args.begin(), BOARDSIM_PROGRAM);
    plain_args.insert(plain_args.end(), {"--frames-out", path("plain.jsonl"), "--vcd", path("plain.vcd"), "--html",
                                         path("plain.html"), image});
    ChildProcess plain(plain_args, path("plain.out"), path("plain.err"));
    ASSERT_TRUE(plain.started());
    ASSERT_EQ(plain.wait(120s), 0) << read_text(path("plain.err"));
    const std::string frames = read_text(path("plain.jsonl"));
    EXPECT_FALSE(frames.empty());
    EXPECT_EQ(read_text(path("debugged.jsonl")), frames);
    // Compared as whole files, not through EXPECT_EQ's diff of many megabytes.
    for (const char* ending : {".vcd", ".html"}) {
      const std::string plain_output = read_text(path(std::string("plain") + ending));
      EXPECT_FALSE(plain_output.empty()) << ending;
      EXPECT_TRUE(read_text(path(std::string("debugged") + ending)) == plain_output)
          << "the debugged run's " << ending << " differs from the plain run's";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sessions, GdbScript, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// `monitor info` after `monitor frame N` names the frame, its time and its effect as the frame log
// holds them, and the summary ends at that frame when gdb kills the run there.
TEST(GdbMonitor, InfoAgreesWithTheFrameLog) {
  test_support::ScratchDir scratch("gdb_scripts_test");
  const std::string image = test_support::image_path("trio-effects");
  DebuggedRun run(BOARDSIM_PROGRAM, {"--frames-out", scratch.path("frames.jsonl"), image},
                  scratch.path("out"), scratch.path("err"));
  ASSERT_TRUE(run.process().started());
  const int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(scratch.path("err"));
  std::ofstream(scratch.path("script.gdb"))
      << "set pagination off\nset confirm off\nfile " << image
      << "\ntarget remote 127.0.0.1:" << port << "\nmonitor frame 100\nmonitor info\nkill\n";
  const std::string shown = run_gdb(scratch.path("script.gdb"));
  ASSERT_EQ(run.process().wait(120s), 0) << read_text(scratch.path("err"));
  EXPECT_NE(read_text(scratch.path("out")).find("frames: 100 "), std::string::npos)
      << read_text(scratch.path("out"));

  // "last frame: index 99, grayscale, time_s 0.45, effect breath_fresh_Red"
  const std::size_t line = shown.find("last frame: index ");
  ASSERT_NE(line, std::string::npos) << shown;
  const std::string info = shown.substr(line, shown.find('\n', line) - line);
  EXPECT_EQ(field_after(info, "index ", ','), "99") << info;
  const std::string frames = read_text(scratch.path("frames.jsonl"));
  const std::size_t at = frames.find("{\"index\":99,");
  ASSERT_NE(at, std::string::npos);
  const std::string logged = frames.substr(at, frames.find('\n', at) - at);
  EXPECT_NEAR(std::stod(field_after(info, "time_s ", ',')),
              std::stod(field_after(logged, "\"time_s\":", ',')), 1e-9)
      << info << "\n"
      << logged;
  EXPECT_EQ(field_after(info, "effect ", '\n'), field_after(logged, "\"effect\":\"", '"'))
      << info << "\n"
      << logged;
}

// Ctrl-C (the raw interrupt byte) stops an image that idles, and the board's state stays readable:
// the grayscale buffer holds the 4000s the image wrote.
TEST(GdbIdle, InterruptStopsTheIdleLoopAndMemoryStaysReadable) {
  test_support::ScratchDir scratch("gdb_scripts_test");
  DebuggedRun run(BOARDSIM_PROGRAM, {test_support::image_path("trio-white")}, scratch.path("out"),
                  scratch.path("err"));
  ASSERT_TRUE(run.process().started());
  const int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(scratch.path("err"));
  test_support::RawGdbConnection gdb(port);
  ASSERT_TRUE(gdb.connected());
  ASSERT_TRUE(gdb.send("$c#63"));
  EXPECT_EQ(gdb.read(1), "+");
  std::this_thread::sleep_for(500ms);  // long past the two frames: the image idles
  ASSERT_TRUE(gdb.send("\x03"));
  EXPECT_EQ(gdb.read(7), "$S02#b5");
  // GSdata[0] (at 0x20000044) as four bytes: 4000 = 0x0fa0.
  ASSERT_TRUE(gdb.send("+$m20000044,4#57"));
  EXPECT_EQ(gdb.read(13), "+$a00f0000#e7");
  ASSERT_TRUE(gdb.send("+$D#44"));
  EXPECT_EQ(gdb.read(7), "+$OK#9a");
  gdb.close();
  EXPECT_EQ(run.process().wait(60s), 0) << read_text(scratch.path("err"));
  const std::string summary = read_text(scratch.path("out"));
  EXPECT_NE(summary.find("ended: the image idles"), std::string::npos) << summary;
  EXPECT_NE(summary.find("frames: 2 "), std::string::npos) << summary;
}

}  // namespace

namespace {

// The interrupt sent right behind `c`, read by boardsim in the same piece as the packet, stops the
// run it follows: the idle image does not idle on for ever.
TEST(GdbIdle, InterruptRightAfterContinueStopsTheRun) {
  test_support::ScratchDir scratch("gdb_scripts_test");
  DebuggedRun run(BOARDSIM_PROGRAM, {test_support::image_path("trio-white")}, scratch.path("out"),
                  scratch.path("err"));
  ASSERT_TRUE(run.process().started());
  const int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(scratch.path("err"));
  test_support::RawGdbConnection gdb(port);
  ASSERT_TRUE(gdb.connected());
  ASSERT_TRUE(gdb.send("$c#63\x03"));
  EXPECT_EQ(gdb.read(8), "+$S02#b5");
  ASSERT_TRUE(gdb.send("+$D#44"));
  EXPECT_EQ(gdb.read(7), "+$OK#9a");
  gdb.close();
  EXPECT_EQ(run.process().wait(60s), 0) << read_text(scratch.path("err"));
}

}  // namespace
