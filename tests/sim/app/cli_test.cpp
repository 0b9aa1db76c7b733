// The command line: bad input gets one line on stderr and status 2, a firmware fault status 3, and
// the same image and options give the same output files.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "images.h"
#include "scratch_dir.h"
#include "sim/board/board_profile.h"
#include "synthetic_image.h"

namespace {

namespace fs = std::filesystem;

// What one finished boardsim run left behind. The status is the exit code, or -1 when the wait
// gave none, which matches none of the codes expected here.
struct Result {
  int status;
  std::string out, err;
};

using test_support::read_text;

// GoogleTest builds a new fixture object for each test, so a test makes its own input files
// through write() and passes their paths to run() as words of one string.
class Cli : public ::testing::Test {
 protected:
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path goes to a process that opens the file.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // boardsim --batch with `args` split at spaces.
  Result run(const std::string& args) {
    // Splitting follows whitespace alone, with no quoting, so a path with a space in it would
    // arrive as two arguments. An empty string adds no argument, which is how the missing IMAGE
    // case is made.
    std::vector<std::string> argv = {BOARDSIM, "--batch"};
    std::istringstream words(args);
    for (std::string word; words >> word;) argv.push_back(word);
    // Each run of a test captures into the same two paths, so the texts are read into the Result
    // before another run can start.
    test_support::ChildProcess boardsim(argv, scratch_.path("out"), scratch_.path("err"));
    // The limit of 120 s keeps a hanging boardsim from blocking the suite. No status within it
    // becomes -1, so the caller's status check fails.
    const auto status = boardsim.wait(std::chrono::seconds(120));
    return {status.value_or(-1), read_text(scratch_.path("out")), read_text(scratch_.path("err"))};
  }
  // Must stay declared before dir_: members are initialised in declaration order, and dir_ binds
  // to what scratch_.dir() returns.
  test_support::ScratchDir scratch_{"boardsim_cli"};
  const fs::path& dir_ = scratch_.dir();
};

// A valid image that idles at once, and edits of it.
std::vector<std::uint8_t> idle_elf() { return sim_test::elf_file(sim_test::flash_bytes(sim_test::Code().branch_to_self())); }

// Each call starts from a new idle image, so a case carries its own edit and nothing from the
// cases before it.
std::vector<std::uint8_t> edited(const std::function<void(std::vector<std::uint8_t>&)>& edit) {
  auto b = idle_elf();
  edit(b);
  return b;
}

// Writes v in the host's byte order, which has to be little-endian to match the image. There is no
// bounds check: at + 4 must not exceed the size of b. memcpy allows any alignment of at.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The edits take the first program header to follow the ELF header directly, at byte 52. p_vaddr
// is then at 60 and p_paddr at 64.
constexpr std::size_t kPhdr = sizeof(Elf32_Ehdr);
// File offset of the flash contents, which open with the vector table: the initial stack pointer
// at 0x100 and the reset vector at 0x104. If elf_file placed them elsewhere, the edits below would
// change the wrong bytes.
constexpr std::size_t kFlashInFile = 0x100;

TEST_F(Cli, BadInputGetsOneLineAndStatusTwo) {
  struct Case {
    const char* name;
    // Deferred, so a case's file is written just before its own run. The lambdas reach write() and
    // dir_ through the running test object.
    std::function<std::string()> make;  // returns the path to pass
    const char* message;
  };
  // Each edit breaks one property of an otherwise valid file, so the message can be tied to it.
  // Bytes 18 and 19 are e_machine, low byte first. The truncated case keeps 260 bytes: the headers
  // and the initial stack pointer, but not the reset vector.
  const Case cases[] = {
      {"missing file", [&] { return (dir_ / "absent.elf").string(); }, "no such file"},
      {"directory", [&] { return dir_.string(); }, "is a directory"},
      {"empty file", [&] { return write("empty.elf", {}).string(); }, "is empty"},
      {"not ELF", [&] { return write("text.elf", {'h', 'e', 'l', 'l', 'o', '\n'}).string(); }, "is not an ELF file"},
      {"64-bit", [&] { return write("64.elf", edited([](auto& b) { b[EI_CLASS] = ELFCLASS64; })).string(); }, "64-bit"},
      {"big-endian", [&] { return write("be.elf", edited([](auto& b) { b[EI_DATA] = ELFDATA2MSB; })).string(); },
       "big-endian"},
      {"not Arm", [&] { return write("x86.elf", edited([](auto& b) { b[18] = EM_X86_64; b[19] = 0; })).string(); },
       "is not an Arm ELF file"},
      {"truncated", [&] { auto b = idle_elf(); b.resize(kFlashInFile + 4); return write("cut.elf", b).string(); },
       "truncated"},
      {"segment outside flash and RAM",
       [&] {
         // Both the virtual and the load address move, so the segment lies outside whichever of
         // the two is looked at.
         return write("far.elf", edited([](auto& b) {
                  put32(b, kPhdr + offsetof(Elf32_Phdr, p_vaddr), 0x1000'0000);
                  put32(b, kPhdr + offsetof(Elf32_Phdr, p_paddr), 0x1000'0000);
                })).string();
       },
       "outside flash and RAM"},
      {"initial SP outside RAM", [&] { return write("sp.elf", edited([](auto& b) { put32(b, kFlashInFile, 0x3000'0000); })).string(); },
       "initial stack pointer 0x30000000 outside RAM"},
      {"reset vector outside flash",
       [&] { return write("reset.elf", edited([](auto& b) { put32(b, kFlashInFile + 4, 0x0010'0001); })).string(); },
       "reset vector 0x00100001 outside flash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    const Result r = run(path);
    EXPECT_EQ(r.status, 2);
    // Counting newlines proves that the message is a single, terminated line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    // Status 2 is also what a missing --board gives, and these runs name no board, so the message
    // is what shows that the file itself was refused.
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // The unedited image is accepted: the edits are what the cases test.
  const Result ok = run(write("idle.elf", idle_elf()).string() + " --board trio");
  EXPECT_EQ(ok.status, 0) << ok.err;
  // The text stops before the closing bracket because a place may follow, as in "at exit_loop" for
  // trio-white.
  EXPECT_NE(ok.out.find("ended: the image idles (in a branch to itself"), std::string::npos) << ok.out;
}

TEST_F(Cli, UsageErrorsAndFaults) {
  const std::string idle = write("idle.elf", idle_elf()).string();
  // The synthetic image does not settle which board it is for, so a run without --board is a usage
  // error even though the file is valid.
  const Result no_board = run(idle);
  EXPECT_EQ(no_board.status, 2);
  EXPECT_NE(no_board.err.find("--board"), std::string::npos) << no_board.err;
  const Result unknown = run(idle + " --no-such-option");
  EXPECT_EQ(unknown.status, 2);

  // movw r1, #0; movt r1, #0x3000; ldr r0, [r1]: a read from unmapped memory.
  const auto faulting = sim_test::Code().movw(1, 0).movt(1, 0x3000).h(0x6808).branch_to_self();
  // r1 becomes 0x30000000, and 0x6808 is the 16-bit encoding of the load through it. The branch to
  // itself is there only to end the code; the fault comes first.
  const std::string bad = write("fault.elf", sim_test::elf_file(sim_test::flash_bytes(faulting))).string();
  const Result fault = run(bad + " --board trio");
  EXPECT_EQ(fault.status, 3);
  EXPECT_EQ(std::count(fault.err.begin(), fault.err.end(), '\n'), 1) << fault.err;
  EXPECT_NE(fault.err.find("read from unmapped memory at 0x30000000"), std::string::npos) << fault.err;
  // The PC is that of the faulting load: the code starts at 0x100, and movw and movt take four
  // bytes each, giving 0x108.
  EXPECT_NE(fault.err.find("PC 0x00000108"), std::string::npos) << fault.err;
}

TEST_F(Cli, SameImageSameOutput) {
  const std::string image = test_support::image_path("trio-white");
  ASSERT_TRUE(fs::exists(image)) << image << " is not built";
  std::string frames[2], vcd[2];
  // The two runs write to differently named files, so the comparison cannot read one run's output
  // twice.
  for (int i = 0; i < 2; ++i) {
    const auto f = dir_ / ("frames" + std::to_string(i) + ".jsonl");
    const auto v = dir_ / ("trace" + std::to_string(i) + ".vcd");
    const Result r = run(image + " --frames-out " + f.string() + " --vcd " + v.string());
    ASSERT_EQ(r.status, 0) << r.err;
    frames[i] = read_text(f.string());
    vcd[i] = read_text(v.string());
  }
  // trio-white latches one dot-correction frame and one grayscale frame, one line each. The count
  // also rules out two empty files passing as equal.
  EXPECT_EQ(std::count(frames[0].begin(), frames[0].end(), '\n'), 2);
  EXPECT_NE(frames[0].find("\"kind\":\"dc\""), std::string::npos);
  EXPECT_NE(frames[0].find("\"effect\":\"Ini_White\""), std::string::npos);
  EXPECT_EQ(frames[0], frames[1]);
  // Two empty traces would compare equal, so the trace must hold something before equality means
  // anything.
  EXPECT_FALSE(vcd[0].empty());
  EXPECT_EQ(vcd[0], vcd[1]);
}

// Every usage error, the parser's own included, is one line "boardsim: WHAT: PROBLEM" and status 2.
TEST_F(Cli, CommandLineErrorsAreOneLineInOneForm) {
  const std::string idle = write("idle.elf", idle_elf()).string();
  // Limits are probed just past the end where possible: 18446744073709551616 is 2^64, one more
  // than the largest tolerance. With a 64-bit size_t the history limit is 2^44 - 1, or
  // 17592186044415 megabytes, which 100000000000000 exceeds. Values such as -1 must be taken as
  // the option's value, not as another option.
  const struct {
    std::string args;
    // The expected text without the "boardsim: " prefix and the final newline, which the
    // comparison adds.
    std::string line;
  } cases[] = {
      {"--gdb 70000 " + idle, "--gdb: 70000 is not a port number (0 to 65535)"},
      {"--gdb port " + idle, "--gdb: port is not a port number (0 to 65535)"},
      {"--frames 1.5 " + idle, "--frames: 1.5 is not a positive whole number"},
      {"--passes 0 " + idle, "--passes: 0 is not a positive whole number"},
      // More megabytes than the host's sizes hold would wrap to none.
      {"--gdb 0 --gdb-history 100000000000000 " + idle,
       "--gdb-history: 100000000000000 is not a number of megabytes (1 to " +
           std::to_string(std::numeric_limits<std::size_t>::max() >> 20) + ")"},
      {"--seconds -1 " + idle, "--seconds: -1 is not a positive number"},
      {"--speed fast " + idle, "--speed: fast is not a positive number"},
      {"--seconds inf " + idle, "--seconds: inf is not a positive number"},
      {"--speed nan " + idle, "--speed: nan is not a positive number"},
      {"--compare " + idle + " --compare-timing --timing-tolerance -1 " + idle,
       "--timing-tolerance: -1 is not a whole number of cycles (0 to 18446744073709551615)"},
      {"--compare " + idle + " --compare-timing --timing-tolerance 18446744073709551616 " + idle,
       "--timing-tolerance: 18446744073709551616 is not a whole number of cycles (0 to "
       "18446744073709551615)"},
      {"--board quad " + idle, "--board: quad is not a board (" + sim::board_names() + ")"},
      {"--bogus " + idle, "--bogus: no such option (see --help)"},
      // A mistyped option is blamed before the arguments it leaves over, and gets the nearest name.
      {"--frame 3 " + idle, "--frame: no such option; did you mean --frames?"},
      {"--seconds=1 --fast --pases 2 " + idle, "--pases: no such option; did you mean --passes?"},
      {"--vdc=out.vcd " + idle, "--vdc: no such option; did you mean --vcd?"},
      {"--frames-out --frame " + idle + " " + idle,
       "--frame: no such option; did you mean --frames?"},
      {"", "IMAGE: missing: name the firmware image (ELF) to run (see --help)"},
      {idle + " second.elf", "second.elf: one IMAGE only; this is one argument too many"},
      {idle + " --frames", "--frames: needs a value"},
      {"--fast --speed 2 " + idle, "--speed: not with --fast, which plays without pacing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    // Full equality, not a search, so a second line, a usage dump or a changed prefix fails here.
    EXPECT_EQ(r.err, "boardsim: " + c.line + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Cli, VersionAndHelpNeedNoImage) {
  const Result version = run("--version");
  EXPECT_EQ(version.status, 0) << version.err;
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the program name.
  EXPECT_EQ(version.out.rfind("boardsim ", 0), 0u) << version.out;
  const Result help = run("--help");
  EXPECT_EQ(help.status, 0) << help.err;
  // The newline and two spaces tie each status digit to the start of its own line, so a digit
  // elsewhere in the help does not count.
  for (const char* line : {"Exit status:\n", "\n  0  ", "\n  2  ", "\n  3  ", "\n  4  "})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << " in\n" << help.out;
  // Each option's placeholder is the word its text uses, not the parser's type name.
  for (const char* line : {"--seconds S ", "--speed X ", "--frames N ", "--vcd FILE ", "--html FILE ", "--gdb PORT "})
    EXPECT_NE(help.out.find(line), std::string::npos) << line << " in\n" << help.out;
  // The colon after INT keeps those letters inside a longer word from failing the check.
  for (const char* type : {"TEXT", "FLOAT", "UINT", "INT:"})
    EXPECT_EQ(help.out.find(type), std::string::npos) << type << " in\n" << help.out;
}

TEST_F(Cli, TheSummarySaysWhyTheRunEnded) {
  const std::string images = FIRMWARE_OUTPUT_DIR;
  // One case for each way of ending: a frame limit, a limit in simulated time, and an image that
  // idles by itself with no limit given.
  const struct {
    std::string args;
    std::string ended;
  } cases[] = {
      {"--frames 3 " + images + "/trio-effects.elf", "frame limit (3)"},
      {"--seconds 0.05 " + images + "/duo-effects.elf", "time limit (0.05 s simulated)"},
      {images + "/trio-white.elf", "the image idles (in a branch to itself at exit_loop)"},
  };
  for (const auto& c : cases) {
    const Result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The newlines on both sides make this match a whole line, so nothing may follow the stated
    // reason.
    EXPECT_NE(r.out.find("\nended: " + c.ended + "\n"), std::string::npos) << r.out;
  }
}

// The effect timeline of the summary: one row per effect, summed over the passes, however long
// the run; the frames of the rows add up to the run's frames sent from within effects.
TEST_F(Cli, TheSummarysTimelineHasOneRowPerEffect) {
  const std::string images = FIRMWARE_OUTPUT_DIR;
  const struct {
    std::string image;
    int passes;
  } cases[] = {{"single-breath", 10}, {"trio-effects", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    const Result r =
        run("--passes " + std::to_string(c.passes) + " " + images + "/" + c.image + ".elf");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto at = r.out.find("effect timeline, each effect over " + std::to_string(c.passes) +
                               " show passes:\n");
    // Stops the test here, because the position is the starting point of the searches below.
    ASSERT_NE(at, std::string::npos) << r.out;
    // Skips the heading: from the timeline's title to the column line holding "first frame", then
    // past that line's newline to the first row.
    std::istringstream rows(r.out.substr(r.out.find('\n', r.out.find("first frame", at)) + 1));
    std::vector<std::string> names;
    std::uint64_t frames = 0;
    // Rows are indented by two spaces, so the first line without that indent ends the table.
    for (std::string line; std::getline(rows, line) && line.rfind("  ", 0) == 0;) {
      std::istringstream cells(line);
      std::string name;
      std::uint64_t first = 0, runs = 0, count = 0;
      // Columns are read in order: name, first frame, number of runs, frames. The first frame is
      // read only to get past it, and later columns are ignored.
      cells >> name >> first >> runs >> count;
      // Checked before the name is stored, so a count of 0 means that no earlier row had it.
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name << " has one row";
      // Also catches a row that did not parse, since runs is then left at 0.
      EXPECT_GE(runs, 1u) << line;
      if (c.image == "single-breath") {
        EXPECT_EQ(runs, 10u) << "its one effect, once a pass";
      }
      names.push_back(name);
      frames += count;
    }
    // Without this, a table with no rows would pass the loop unchecked.
    EXPECT_FALSE(names.empty()) << r.out;
    if (c.image == "single-breath") {
      EXPECT_EQ(names, std::vector<std::string>{"breath_fresh"});
    }
    const auto total = r.out.find("frames: ");
    ASSERT_NE(total, std::string::npos);
    // The 8 is the length of "frames: ", and stoull stops at the first character that is not a
    // digit. Frames sent outside any effect may leave the sum short of the total, but by less than
    // about a tenth: a total of 8968 needs a sum above 8071.
    EXPECT_LE(frames, std::stoull(r.out.substr(total + 8))) << r.out;
    EXPECT_GT(frames, std::stoull(r.out.substr(total + 8)) * 9 / 10) << r.out;
  }
}

// The link's bit count told apart: trio-white's frames are 288 and 576 bits, and one more clock
// pulse follows the grayscale latch on the 16-channel link.
TEST_F(Cli, TheSummaryExplainsTheBitsShifted) {
  const Result r = run(std::string(FIRMWARE_OUTPUT_DIR) + "/trio-white.elf");
  EXPECT_EQ(r.status, 0) << r.err;
  // 288 + 576 = 864 data bits, and the one grayscale latch adds one pulse, giving 865.
  EXPECT_NE(r.out.find("link: 865 bits shifted (864 of the frames' data and 1 extra clock pulse "
                       "after each grayscale latch)"),
            std::string::npos)
      << r.out;
  // trio-effects' first five frames: one dot correction, four grayscale, a pulse after each but
  // the last, whose pulse comes after the run stops.
  const Result five =
      run("--frames 5 " + std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf");
  EXPECT_EQ(five.status, 0) << five.err;
  // 288 + 4 * 576 = 2592 data bits. Four grayscale latches less the last leave 3 pulses.
  EXPECT_NE(five.out.find("(2592 of the frames' data and 3 extra clock pulses, one after each "
                          "grayscale latch but the last)"),
            std::string::npos)
      << five.out;
}

// A board that does not fit: refused when the image's symbols tell its board; without symbols the
// run warns once no frame latched for 10 simulated seconds, and a bounded run ends with status 3.
TEST_F(Cli, AWrongBoardIsRefusedOrCaughtWithinSeconds) {
  const std::string image = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";
  // The image keeps its symbols here, so the mismatch is found from them and reported as a usage
  // error.
  const Result refused = run("--board duo --frames 50 " + image);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "boardsim: " + image + ": the image is for the trio board, not the duo board that --board names\n");

  const std::string stripped = (dir_ / "stripped.elf").string();
  // Strips into a copy and leaves the built image as it was for other tests. A failed strip stops
  // the test, as the runs below need the copy.
  ASSERT_EQ(std::system((std::string(ARM_STRIP) + " -o " + stripped + " " + image).c_str()), 0);
  const auto start = std::chrono::steady_clock::now();
  const Result caught = run("--board duo --frames 50 " + stripped);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(caught.status, 3) << caught.out;
  // Measured on the host's clock, unlike the 10 s of simulated time. It is well below the 120 s
  // limit in run(), so a slow catch fails here too.
  EXPECT_LT(wall, 30) << "seconds of wall time, not a run for ever";
  EXPECT_EQ(std::count(caught.err.begin(), caught.err.end(), '\n'), 1) << caught.err;
  EXPECT_NE(caught.err.find("no frame latched on the duo board's link lines"), std::string::npos) << caught.err;
  // The pins the image did toggle: the trio board's link lines.
  EXPECT_NE(caught.err.find("pins that changed: P2.3, P3.6, P3.7, P5.0, P5.1 "), std::string::npos) << caught.err;
  // The reason for ending goes to stdout with the summary, while the one-line error above goes to
  // stderr.
  EXPECT_NE(caught.out.find("ended: no frame latched in 10 s of simulated time, so the frame limit cannot be reached"),
            std::string::npos)
      << caught.out;

  // The same stripped image on its own board runs as ever.
  const Result right = run("--board trio --frames 50 " + stripped);
  // Shows that the failure above came from the wrong board and not from the missing symbols. The
  // empty stderr means no warning was given.
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(right.err, "");
}

}  // namespace
