// gdb's stepi over whole link bits, instruction by instruction, against the engine's own trace of
// the same span in a run without stepping (a code hook over all of flash). trio-white's first
// grayscale frame starts with channel 47 at 4000 (0xfa0): its first twelve bits are 1s and 0s, so
// the bit loop's branches go both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugged_run.h"
#include "gdb_client.h"
#include "images.h"
#include "scratch_dir.h"
#include "sim/image/elf_image.h"
#include "sim/machine/memory_map.h"
#include "sim/simulator.h"

namespace {

using namespace std::chrono_literals;
using test_support::DebuggedRun;
using test_support::read_text;

constexpr int kSteps =
    900;  // the set-up of the frame and over twelve bits of about 62 instructions

std::string run_gdb(const std::string& script_path) {
  return test_support::run_gdb_script(GDB_PROGRAM, script_path, 300);
}

// The values of the "@pc=N" lines, in order.
std::vector<std::uint32_t> stepped_pcs(const std::string& output) {
  std::vector<std::uint32_t> pcs;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("@pc=", 0) == 0)
      pcs.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(4))));
  return pcs;
}

TEST(GdbStep, StepiOverLinkBitsFollowsTheEngineTrace) {
  const std::string image_path = test_support::image_path("trio-white");
  test_support::ScratchDir scratch("gdb_step_test");

  // The engine's trace: from the first entry of SendGSData on, every instruction that executes.
  const sim::ElfImage image = sim::ElfImage::load(image_path);
  sim::Simulator engine(image, sim::BoardKind::kTrio);
  const sim::Symbol* send = image.find("SendGSData");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(engine.add_breakpoint(send->address));
  ASSERT_EQ(engine.run({}), sim::Stop::kBreakpoint);
  ASSERT_TRUE(engine.remove_breakpoint(send->address));
  std::vector<std::uint32_t> traced;
  engine.trace_code(sim::memory_map::kFlashBase,
                    sim::memory_map::kFlashBase + sim::memory_map::kFlashSize - 1,
                    [&](std::uint32_t pc) { traced.push_back(pc); });
  sim::Limits a_while;
  a_while.cycles = engine.cycles() + 200'000;
  engine.run(a_while);
  ASSERT_GT(traced.size(), static_cast<std::size_t>(kSteps));
  ASSERT_EQ(traced.front(), send->address);

  // gdb: the same entry, then kSteps single steps.
  DebuggedRun run(BOARDSIM_PROGRAM, {image_path}, scratch.path("out"), scratch.path("err"));
  ASSERT_TRUE(run.process().started());
  const int port = run.wait_for_port();
  ASSERT_GT(port, 0) << read_text(scratch.path("err"));
  std::ofstream(scratch.path("step.gdb"))
      << "set pagination off\nset confirm off\nfile " << image_path
      << "\ntarget remote 127.0.0.1:" << port << "\nbreak *" << send->address
      << "\ncontinue\ndelete\n"
      << "set $i = 0\nwhile $i < " << kSteps << "\n  stepi\n"
      << "  printf \"@pc=%u\\n\", $pc\n  set $i = $i + 1\nend\nkill\n";
  const std::string output = run_gdb(scratch.path("step.gdb"));
  run.process().wait(120s);
  const std::vector<std::uint32_t> stepped = stepped_pcs(output);
  ASSERT_EQ(stepped.size(), static_cast<std::size_t>(kSteps)) << output.substr(0, 2000);

  int branches_taken = 0, branches_not_taken = 0;
  for (int i = 0; i < kSteps; ++i) {
    ASSERT_EQ(stepped[i], traced[i + 1]) << "step " << i + 1 << " (from " << traced[i] << ")";
    // A step to anything but the next address is a taken branch (or a call or return).
    const std::uint32_t size = traced[i + 1] - traced[i];
    (size == 2 || size == 4 ? branches_not_taken : branches_taken) += 1;
  }
  EXPECT_GT(branches_taken, 24);
  EXPECT_GT(branches_not_taken, 24);
}

}  // namespace
