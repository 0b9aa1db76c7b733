// Stack budget: every image, run in the board simulator through a whole show pass (trio-white until
// it idles), keeps its stack high-water mark within half of the 512-byte stack region.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "sim/board_profile.h"
#include "sim/elf_image.h"
#include "sim/simulator.h"

namespace {

constexpr std::uint32_t kStackRegion = 512;
constexpr std::uint32_t kStackBudget = 256;

struct Case {
  const char* image;
  std::uint64_t passes;  // 0: run until the program idles
  sim::Stop expected_stop;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.image; }

class StackBudget : public testing::TestWithParam<Case> {};

TEST_P(StackBudget, HighWaterMarkWithinBudget) {
  const Case& c = GetParam();
  const auto image = sim::ElfImage::load(std::string(FIRMWARE_OUTPUT_DIR) + "/" + c.image + ".elf");
  const auto board = sim::board_from_symbols(image);
  ASSERT_TRUE(board.has_value());
  sim::Simulator simulator(image, *board);
  sim::Limits limits;
  if (c.passes > 0) limits.passes = c.passes;
  else limits.cycles = 10'000'000;  // far beyond trio-white's whole program
  const sim::Stop stop = simulator.run(limits);
  ASSERT_FALSE(simulator.fault().has_value()) << simulator.fault()->cause << " at " << simulator.fault()->where;
  ASSERT_EQ(stop, c.expected_stop) << sim::stop_name(stop);
  ASSERT_GT(simulator.frames(), 0u);

  const sim::StackUse stack = simulator.stack_use();
  std::printf("%-14s stack %3u of %u bytes (budget %u)\n", c.image, stack.used(), stack.size(), kStackBudget);
  EXPECT_EQ(stack.size(), kStackRegion);
  EXPECT_GT(stack.used(), 0u);  // the measurement saw the program run
  EXPECT_LE(stack.used(), kStackBudget);
}

INSTANTIATE_TEST_SUITE_P(
    Images, StackBudget,
    testing::Values(Case{"trio-effects", 1, sim::Stop::kBound}, Case{"duo-effects", 1, sim::Stop::kBound},
                    Case{"single-breath", 1, sim::Stop::kBound}, Case{"trio-white", 0, sim::Stop::kIdle}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.image;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
