// The run profile's common path (whole runs of blocks told by the clock's common path, the pin
// operations' calls counted without a frame of their own) against its general path alone: one
// show pass of each image tallied both ways gives the same runs and the same call tree.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "images.h"
#include "profile/code_map.h"
#include "profile/run_profile.h"
#include "profile/source_lines.h"
#include "sim/board/board_profile.h"
#include "sim/simulator.h"

namespace {

// Tells the profile every charge as a charge of some instructions, so that only its general path
// counts.
class GeneralPathOnly final : public sim::ClockObserver {
 public:
  explicit GeneralPathOnly(profile::RunProfile& run) : run_(run) {}
  void charged(const sim::Block& b, std::uint32_t ran, std::uint64_t cycles,
               std::uint32_t next) override {
    run_.charged(b, ran, cycles, next);
  }
  void repeated(const sim::Block& b, std::uint64_t rounds, std::uint64_t cycles) override {
    run_.repeated(b, rounds, cycles);
  }

 private:
  profile::RunProfile& run_;
};

// A block's runs in an effect, by the block's start and length (the blocks differ between runs).
using RunsKey = std::tuple<std::uint32_t, std::uint32_t, int>;
struct Runs {
  std::uint64_t not_taken, taken;
  std::map<std::uint32_t, std::uint64_t> cut;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> came_from;
  bool operator==(const Runs&) const = default;
};

struct Tally {
  profile::Cost total;
  std::map<RunsKey, Runs> runs;
  std::vector<std::string> tree;  // a line a call node, depth first
};

void add_nodes(const profile::RunProfile& run, const profile::CallNode& node, int depth,
               std::vector<std::string>& out) {
  const profile::Cost inclusive = run.inclusive(node);
  out.push_back(std::string(static_cast<std::size_t>(depth), ' ') +
                run.code().functions()[static_cast<std::size_t>(node.function)].name + " from " +
                std::to_string(node.call_site) + ": calls " + std::to_string(node.calls) +
                ", self " + std::to_string(node.self_cycles) + ", inclusive " +
                std::to_string(inclusive.cycles) + " cycles " +
                std::to_string(inclusive.instructions) + " instructions");
  for (const auto& child : node.children) add_nodes(run, *child, depth + 1, out);
}

Tally tally_of(const profile::RunProfile& run) {
  Tally t;
  t.total = run.total();
  for (const profile::BlockRuns* r : run.block_runs())
    t.runs[{r->block->start, r->block->count, r->effect}] = {r->not_taken, r->taken, r->cut,
                                                             r->sources()};
  if (run.root()) add_nodes(run, *run.root(), 0, t.tree);
  return t;
}

// One show pass of the image (trio-white: until it idles), its profile told by `observer_of`.
template <typename ObserverOf>
Tally pass_tally(const std::string& name, ObserverOf observer_of) {
  const std::string path = test_support::image_path(name);
  const sim::ElfImage image = sim::ElfImage::load(path);
  sim::Simulator simulator(image, *sim::board_from_symbols(image));
  const profile::SourceLines lines = profile::SourceLines::load(path);
  profile::CodeMap code(image, lines);
  profile::RunProfile run(code);
  auto observer = observer_of(run);
  simulator.set_clock_observer(&*observer);
  sim::Limits limits;
  limits.passes = 1;
  const sim::Stop stop = simulator.run(limits);
  EXPECT_TRUE(stop == sim::Stop::kBound || stop == sim::Stop::kIdle) << sim::stop_name(stop);
  simulator.set_clock_observer(nullptr);
  return tally_of(run);
}

class CommonPath : public ::testing::TestWithParam<std::string> {};

TEST_P(CommonPath, CountsAsTheGeneralPathAlone) {
  // The profile as boardsim attaches it: the clock's common path tells it of whole runs.
  const Tally common = pass_tally(GetParam(), [](profile::RunProfile& run) { return &run; });
  const Tally general = pass_tally(
      GetParam(), [](profile::RunProfile& run) { return std::make_unique<GeneralPathOnly>(run); });
  EXPECT_EQ(common.total.cycles, general.total.cycles);
  EXPECT_EQ(common.total.instructions, general.total.instructions);
  EXPECT_GT(common.total.instructions, 0u);
  EXPECT_EQ(common.tree, general.tree);
  EXPECT_GT(common.tree.size(), 1u);
  ASSERT_EQ(common.runs.size(), general.runs.size());
  for (const auto& [key, runs] : general.runs) {
    const auto it = common.runs.find(key);
    ASSERT_NE(it, common.runs.end()) << "block at " << std::get<0>(key);
    EXPECT_EQ(it->second, runs) << "block at " << std::get<0>(key) << " in effect "
                                << std::get<2>(key);
  }
}

INSTANTIATE_TEST_SUITE_P(Images, CommonPath, ::testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName{});

}  // namespace
