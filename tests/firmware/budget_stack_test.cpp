// Stack budget: every image, run in the board simulator through a whole show pass (an image without
// a show loop until it idles), keeps its stack high-water mark within half of the 512-byte stack
// region.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "images.h"
#include "sim/board/board_profile.h"
#include "sim/image/elf_image.h"
#include "sim/simulator.h"

namespace {

constexpr std::uint32_t kStackRegion = 512;
constexpr std::uint32_t kStackBudget = 256;

class StackBudget : public testing::TestWithParam<std::string> {};

TEST_P(StackBudget, HighWaterMarkWithinBudget) {
  const std::string& name = GetParam();
  const auto image = sim::ElfImage::load(test_support::image_path(name));
  const auto board = sim::board_from_symbols(image);
  ASSERT_TRUE(board.has_value());
  sim::Simulator simulator(image, *board);
  sim::Limits limits;
  if (simulator.show().has_loop()) limits.passes = 1;
  else limits.cycles = 10'000'000;  // far beyond a set-up and its frames
  const sim::Stop stop = simulator.run(limits);
  ASSERT_FALSE(simulator.fault().has_value()) << simulator.fault()->cause << " at " << simulator.fault()->where;
  ASSERT_EQ(stop, simulator.show().has_loop() ? sim::Stop::kBound : sim::Stop::kIdle) << sim::stop_name(stop);
  ASSERT_GT(simulator.frames().total(), 0u);

  const sim::StackUse stack = simulator.stack().use();
  std::printf("%-14s stack %3u of %u bytes (budget %u)\n", name.c_str(), stack.used(), stack.size(), kStackBudget);
  EXPECT_EQ(stack.size(), kStackRegion);
  EXPECT_GT(stack.used(), 0u);  // the measurement saw the program run
  EXPECT_LE(stack.used(), kStackBudget);
}

INSTANTIATE_TEST_SUITE_P(Images, StackBudget, testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName());

}  // namespace
