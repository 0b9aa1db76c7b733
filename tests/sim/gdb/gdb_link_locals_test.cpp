// The link routines' locals k, temp1 and temp2 in gdb-multiarch, inside the bit loop of the real
// images, though the loop is assembly: at the loop's comparison of temp1 with temp2 `info locals`
// and `print` show the bit counter and the bit's mask and masked value, as the loop's statements
// give them from k and the buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "debugged_run.h"
#include "gdb_client.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::DebuggedRun;
using test_support::read_text;

struct LoopStop {
  int k;
  int value;  // the buffer's element k div n at that moment
};

struct LocalsCase {
  const char* name;
  const char* image;
  const char* routine;
  int bits_per_channel;  // n
  std::vector<LoopStop> stops;  // in the order the loop reaches them (k counts down)
};

void PrintTo(const LocalsCase& c, std::ostream* os) { *os << c.name; }

// What the loop's statements make of k: temp1 = 1 << (k mod n), temp2 = temp[k div n] & temp1.
struct Locals {
  int k, temp1, temp2;
};

Locals expected_locals(const LocalsCase& c, const LoopStop& stop) {
  const int temp1 = 1 << (stop.k % c.bits_per_channel);
  return {stop.k, temp1, stop.value & temp1};
}

class GdbLinkLocals : public testing::TestWithParam<LocalsCase> {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  test_support::ScratchDir scratch_{"gdb_link_locals_test"};
};

TEST_P(GdbLinkLocals, InfoLocalsAndPrintShowTheBitLoopsValues) {
  const LocalsCase& c = GetParam();
  const std::string image = test_support::image_path(c.image);
  ASSERT_TRUE(std::filesystem::exists(image)) << image << " is not built";
  DebuggedRun run(BOARDSIM_PROGRAM, {image}, path("out"), path("err"));
  ASSERT_TRUE(run.process().started());
  const int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(path("err"));

  // The breakpoint goes on the loop's `cmp temp1, temp2` (Thumb 0x429a, cmp r2, r3), found in the
  // routine's own code, and stops only at the rows' values of k.
  std::string condition;
  for (const LoopStop& stop : c.stops)
    condition += (condition.empty() ? "k == " : " || k == ") + std::to_string(stop.k);
  std::ofstream script(path("script.gdb"));
  script << "set pagination off\nset confirm off\nfile " << image << "\ntarget remote 127.0.0.1:" << port
         << "\nfind /h1 (char*)" << c.routine << ", +0x100, 0x429a\nbreak *$_ if " << condition << "\n";
  for (std::size_t i = 0; i < c.stops.size(); ++i)
    script << "continue\ninfo locals\nprintf \"@print k=%d temp1=%d temp2=%d\\n\", k, temp1, temp2\n";
  script << "kill\n";
  script.close();
  const std::string shown = test_support::run_gdb_script(GDB_PROGRAM, path("script.gdb"), 300);
  run.process().wait(60s);

  std::size_t at = 0;
  for (const LoopStop& stop : c.stops) {
    SCOPED_TRACE("k = " + std::to_string(stop.k));
    const std::size_t hit = shown.find("Breakpoint 1, ", at);
    ASSERT_NE(hit, std::string::npos) << shown;
    const std::size_t line_end = shown.find('\n', hit);
    EXPECT_NE(shown.substr(hit, line_end - hit).find("in shift_frame<"), std::string::npos)
        << "not stopped in the bit loop:\n" << shown;
    const Locals want = expected_locals(c, stop);
    const std::string listed_text = "k = " + std::to_string(want.k) + "\ntemp1 = " + std::to_string(want.temp1) +
                                    "\ntemp2 = " + std::to_string(want.temp2) + "\n";
    const std::size_t listed = shown.find(listed_text, line_end);
    ASSERT_NE(listed, std::string::npos) << "info locals did not list\n" << listed_text << "in\n" << shown;
    const std::string printed = "@print k=" + std::to_string(want.k) + " temp1=" + std::to_string(want.temp1) +
                                " temp2=" + std::to_string(want.temp2) + "\n";
    const std::size_t print_at = shown.find(printed, listed);
    ASSERT_NE(print_at, std::string::npos) << "print did not show " << printed << "in\n" << shown;
    at = print_at + printed.size();
  }
}

// trio-white sends DCdata1 (every value 60) and then every channel at 4000; duo-effects starts with
// Ini_Dark's all-zero frame. Each row stops at a 1-bit and a 0-bit where the values have them.
INSTANTIATE_TEST_SUITE_P(
    Links, GdbLinkLocals,
    testing::Values(LocalsCase{"trio_dot_correction", "trio-white", "SendDCData", 6, {{287, 60}, {283, 60}}},
                    LocalsCase{"trio_grayscale", "trio-white", "SendGSData", 12, {{569, 4000}, {568, 4000}}},
                    LocalsCase{"duo", "duo-effects", "SendData", 12, {{575, 0}, {566, 0}}}),
    [](const testing::TestParamInfo<LocalsCase>& info) { return std::string(info.param.name); });

}  // namespace
