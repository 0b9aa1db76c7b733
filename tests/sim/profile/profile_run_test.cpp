// Coverage and profiles of real image runs, against what the run itself reports: its cycles and
// instructions, its effect timeline and its frames; and the tools that read the files accept them.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>

#include "command.h"
#include "images.h"
#include "profile/run_profiler.h"
#include "profile_files.h"
#include "scratch_dir.h"
#include "sim/board/board_profile.h"
#include "sim/simulator.h"

namespace {

using namespace profile_test;

// The images record their sources relative to the checkout.
std::string source_file(const std::string& path) {
  return path.starts_with('/') ? path : std::string(SOURCE_DIR) + "/" + path;
}

// One show pass of an image (trio-white: until it idles), with every output written.
struct ProfiledRun {
  std::unique_ptr<sim::ElfImage> image;
  std::unique_ptr<sim::Simulator> simulator;
  std::unique_ptr<profile::RunProfiler> profiler;
  std::vector<sim::FrameRecord> frames;
  std::string info, callgrind, folded;

  std::vector<std::string> effects() const { return profiler->effects(); }
  std::uint64_t effect_cycles(const std::string& effect) const {
    std::uint64_t c = 0;
    for (const auto& s : simulator->show().segments())
      if (s.effect == effect) c += s.end_cycle - s.start_cycle;
    return c;
  }
};

test_support::ScratchDir& scratch() {
  static test_support::ScratchDir dir{"profile_run_test"};
  return dir;
}

ProfiledRun profiled_run(const std::string& name, std::optional<std::uint64_t> frames = {}) {
  ProfiledRun r;
  const std::string path = test_support::image_path(name);
  r.image = std::make_unique<sim::ElfImage>(sim::ElfImage::load(path));
  r.simulator = std::make_unique<sim::Simulator>(*r.image, *sim::board_from_symbols(*r.image));
  r.profiler = std::make_unique<profile::RunProfiler>(path, *r.simulator);
  r.simulator->add_frame_listener(
      [&frames = r.frames](const sim::FrameRecord& f) { frames.push_back(f); });
  sim::Limits limits;
  if (frames)
    limits.frames = frames;
  else
    limits.passes = 1;
  const sim::Stop stop = r.simulator->run(limits);
  EXPECT_TRUE(stop == sim::Stop::kBound || stop == sim::Stop::kIdle) << sim::stop_name(stop);
  const std::string base =
      scratch().path(test_support::test_name(name) + (frames ? "_cut" : ""));
  r.info = base + ".info";
  r.callgrind = base + ".callgrind";
  r.folded = base + ".folded";
  std::ofstream info(r.info), callgrind(r.callgrind), folded(r.folded);
  r.profiler->write_coverage(info, {});
  r.profiler->write_profile(callgrind, profile::ProfileFormat::kCallgrind, {}, path);
  r.profiler->write_profile(folded, profile::ProfileFormat::kFolded, {}, path);
  for (std::ofstream* f : {&info, &callgrind, &folded}) {
    f->close();
    EXPECT_TRUE(*f);
  }
  return r;
}

class ProfiledImage : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfiledImage, CallgrindCostsAreTheRunsCyclesAndInstructions) {
  const ProfiledRun profiled = profiled_run(GetParam());
  const CallgrindProfile p = read_callgrind(profiled.callgrind);
  const std::vector<std::uint64_t> run_totals = {profiled.simulator->cycles(),
                                                 profiled.simulator->instructions()};
  EXPECT_EQ(p.events, (std::vector<std::string>{"Cycles", "Instructions"}));
  EXPECT_EQ(p.summary, run_totals);
  EXPECT_EQ(p.totals, run_totals);
  std::vector<std::uint64_t> self = {0, 0};
  for (const auto& [function, cost] : p.self) {
    self[0] += cost.first;
    self[1] += cost.second;
  }
  EXPECT_EQ(self, run_totals) << "the self costs do not add up to the totals";

  // Every effect is one call from main, its inclusive cost the effect's time in the timeline.
  for (const std::string& effect : profiled.effects()) {
    ASSERT_TRUE(p.calls.count({"main", effect})) << effect;
    EXPECT_EQ(p.calls.at({"main", effect}).cycles, profiled.effect_cycles(effect)) << effect;
  }

  const CommandResult annotate = run(std::string(CALLGRIND_ANNOTATE) + " " + profiled.callgrind);
  ASSERT_EQ(annotate.status, 0) << annotate.output;
  std::string cycles = std::to_string(profiled.simulator->cycles());
  for (auto at = static_cast<std::ptrdiff_t>(cycles.size()) - 3; at > 0; at -= 3)
    cycles.insert(static_cast<std::size_t>(at), ",");
  EXPECT_NE(annotate.output.find(cycles + " (100.0%)"), std::string::npos)
      << annotate.output.substr(0, 2000);
  EXPECT_NE(annotate.output.find("PROGRAM TOTALS"), std::string::npos);
}

// Calls that never return hold the cost of everything they ran until the run ended: the calls from
// the reset handler into main, and an effect cut by a frame limit in its middle. A function called
// once costs, inclusive, its own cost and its calls' costs; the reset handler, the first function,
// holds the whole run.
TEST_P(ProfiledImage, CallsThatNeverReturnHoldTheirCostToTheEnd) {
  // Three frames: the first effect is still running (trio-white has only two frames, and idles).
  const ProfiledRun profiled = profiled_run(GetParam(), 3);
  const CallgrindProfile p = read_callgrind(profiled.callgrind);
  const std::uint64_t total = profiled.simulator->cycles();
  const sim::Symbol* reset = profiled.image->function_at(profiled.image->reset_vector() & ~1u);
  ASSERT_NE(reset, nullptr);
  const auto inclusive_of_calls_from = [&](const std::string& caller) {
    std::uint64_t cycles = 0;
    for (const auto& [call, c] : p.calls)
      if (call.first == caller) cycles += c.cycles;
    return cycles;
  };
  EXPECT_EQ(p.self.at(reset->plain).first + inclusive_of_calls_from(reset->plain), total);
  // From main up to the reset handler, each function is called once and never returns.
  for (std::string callee = "main"; callee != reset->plain;) {
    SCOPED_TRACE(callee);
    std::vector<std::string> callers;
    for (const auto& [call, c] : p.calls)
      if (call.second == callee) callers.push_back(call.first);
    ASSERT_EQ(callers.size(), 1u);
    const CallgrindCall& call = p.calls.at({callers[0], callee});
    EXPECT_EQ(call.count, 1u);
    EXPECT_EQ(call.cycles, p.self.at(callee).first + inclusive_of_calls_from(callee));
    callee = callers[0];
  }
  // Each effect's calls from main hold its time in the timeline, the one still running (if the
  // image has not idled by then) up to the end of the run.
  const sim::ShowTracker& show = profiled.simulator->show();
  std::map<std::string, std::uint64_t> effect_cycles;
  for (const sim::EffectSegment& seg : show.segments()) {
    const bool running = &seg == &show.segments().back() && show.segment_open();
    effect_cycles[seg.effect] += (running ? total : seg.end_cycle) - seg.start_cycle;
  }
  ASSERT_FALSE(effect_cycles.empty());
  for (const auto& [effect, cycles] : effect_cycles) {
    ASSERT_TRUE(p.calls.count({"main", effect})) << effect;
    EXPECT_EQ(p.calls.at({"main", effect}).cycles, cycles) << effect;
  }
}

TEST_P(ProfiledImage, FoldedStacksWeighTheRunWithTheEffectsAsRoots) {
  const ProfiledRun profiled = profiled_run(GetParam());
  const auto stacks = read_folded(profiled.folded);
  ASSERT_FALSE(stacks.empty());
  std::map<std::string, std::uint64_t> roots;
  std::uint64_t sum = 0;
  for (const auto& [stack, cycles] : stacks) {
    roots[root_frame(stack)] += cycles;
    sum += cycles;
  }
  EXPECT_EQ(sum, profiled.simulator->cycles());
  const std::vector<std::string> effects = profiled.effects();
  ASSERT_FALSE(effects.empty());
  for (const std::string& effect : effects)
    EXPECT_EQ(roots[effect], profiled.effect_cycles(effect)) << effect;
  // Everything else ran in main or before it, from the reset handler.
  const sim::Symbol* reset = profiled.image->function_at(profiled.image->reset_vector() & ~1u);
  ASSERT_NE(reset, nullptr);
  for (const auto& [root, cycles] : roots)
    if (std::find(effects.begin(), effects.end(), root) == effects.end()) {
      EXPECT_TRUE(root == "main" || root == reset->plain) << root << " " << cycles;
    }
}

TEST_P(ProfiledImage, TracefileTakesATestPerEffectAndTheToolsAcceptIt) {
  const ProfiledRun profiled = profiled_run(GetParam());
  const Tracefile t = read_tracefile(profiled.info);
  std::vector<std::string> tests;
  for (const auto& [name, sources] : t) tests.push_back(name);
  std::vector<std::string> expected = profiled.effects();
  expected.push_back("main");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tests, expected);

  // lcov 1.16 summarises branches only when asked to.
  const CommandResult summary =
      run(std::string(LCOV) + " --summary --rc lcov_branch_coverage=1 " + profiled.info);
  ASSERT_EQ(summary.status, 0) << summary.output;
  EXPECT_NE(summary.output.find("lines......:"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("functions..:"), std::string::npos) << summary.output;
  EXPECT_NE(summary.output.find("branches...: "), std::string::npos) << summary.output;
  EXPECT_EQ(summary.output.find("no data found"), std::string::npos) << summary.output;
  const std::string html = scratch().path(test_support::test_name(GetParam()) + "_html");
  const CommandResult genhtml =
      // From the checkout, as the paths in the tracefile are.
      run("cd " + std::string(SOURCE_DIR) + " && " + GENHTML +
          " --quiet --branch-coverage --show-details -o " + html + " " +
          profiled.info);
  ASSERT_EQ(genhtml.status, 0) << genhtml.output;
  EXPECT_TRUE(std::filesystem::exists(html + "/index.html"));
}

INSTANTIATE_TEST_SUITE_P(Images, ProfiledImage,
                         ::testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName{});

class TrioWhiteRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run_ = std::make_unique<ProfiledRun>(profiled_run("trio-white")); }
  static void TearDownTestSuite() { run_.reset(); }
  static std::unique_ptr<ProfiledRun> run_;
};
std::unique_ptr<ProfiledRun> TrioWhiteRun::run_;

TEST_F(TrioWhiteRun, FunctionEntries) {
  const Tracefile t = read_tracefile(run_->info);
  // Over all tests, each function's entries, and where they happen.
  const struct {
    const char* function;
    std::uint64_t entries;
    const char* test;  // the only one entering it (nullptr: none)
  } cases[] = {
      {"LED_Set", 16, "Ini_White"},  // one call per LED of the white frame
      {"SendGSData", 1, "Ini_White"}, {"SendDCData", 1, "SendDCData"},
      {"Ini_White", 1, "Ini_White"},  {"Default_Handler", 0, nullptr},
  };
  for (const auto& c : cases) {
    std::uint64_t entries = 0;
    bool listed = false;
    for (const auto& [test, sources] : t)
      for (const auto& [path, r] : sources) {
        const auto it = r.entries.find(c.function);
        if (it == r.entries.end()) continue;
        listed = true;
        entries += it->second;
        if (it->second > 0) {
          EXPECT_STREQ(test.c_str(), c.test) << c.function;
        }
      }
    EXPECT_TRUE(listed) << c.function << " has no FN record";
    EXPECT_EQ(entries, c.entries) << c.function;
  }
}

// The bit loop's branches in each frame's effect: the loop test, taken once when the frame's bits
// are done, and the data branch, taken for each 1-bit (data line high) and not for each 0-bit.
TEST_F(TrioWhiteRun, BitLoopBranchesCountTheFramesBits) {
  ASSERT_EQ(run_->frames.size(), 2u);
  const Tracefile t = read_tracefile(run_->info);
  std::uint64_t all_bits = 0;
  for (const sim::FrameRecord& f : run_->frames) {
    const int bits_per_value = f.kind == chain::FrameKind::kDotCorrection ? 6 : 12;
    const std::uint64_t bits = f.values.size() * static_cast<std::uint64_t>(bits_per_value);
    std::uint64_t ones = 0;
    for (int v : f.values)
      ones += static_cast<std::uint64_t>(
          std::popcount(static_cast<unsigned>(v) & ((1u << bits_per_value) - 1)));
    all_bits += bits;
    SCOPED_TRACE("frame " + std::to_string(f.index) + " in " + f.effect);
    ASSERT_TRUE(t.count(f.effect));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> outcomes;
    for (const auto& [path, r] : t.at(f.effect)) {
      if (!path.ends_with("/link/shift_frame.h")) continue;
      for (const auto& [address, b] : r.branches)
        if (b.taken != "-") outcomes.emplace_back(std::stoull(b.taken), std::stoull(b.not_taken));
    }
    std::sort(outcomes.begin(), outcomes.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{1, bits},
                                                                     {ones, bits - ones}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outcomes, expected);
  }
  EXPECT_EQ(all_bits, 288u + 576u);
}

// Each function's FN record names the line that declares it.
TEST_F(TrioWhiteRun, FunctionsAtTheirDeclarations) {
  const Tracefile t = read_tracefile(run_->info);
  int checked = 0;
  for (const auto& [path, r] : t.at("main")) {
    std::ifstream in(source_file(path));
    ASSERT_TRUE(in) << path;
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (const auto& [function, line] : r.function_lines) {
      ASSERT_GE(line, 1) << function;
      ASSERT_LE(static_cast<std::size_t>(line), lines.size()) << function;
      const std::string name =
          function.substr(function.rfind(':') == std::string::npos ? 0 : function.rfind(':') + 1);
      EXPECT_NE(lines[static_cast<std::size_t>(line) - 1].find(name + "("), std::string::npos)
          << function << " at " << path << ":" << line;
      ++checked;
    }
  }
  EXPECT_GT(checked, 10);
}

// Each line's DA count is how often it ran: a function's first line, where its prologue is, runs
// once per entry, so in every test it counts what the function's FNDA record does (a function
// that is only a jump to another has no code on that line, and no DA there).
TEST_F(TrioWhiteRun, AFunctionsFirstLineRunsOncePerEntry) {
  const Tracefile t = read_tracefile(run_->info);
  int entered = 0;
  for (const auto& [test, sources] : t)
    for (const auto& [path, r] : sources)
      for (const auto& [function, line] : r.function_lines) {
        const std::uint64_t entries = r.entries.at(function);
        const auto da = r.lines.find(line);
        if (da == r.lines.end()) continue;
        EXPECT_EQ(da->second, entries) << test << ": " << function << " at " << path << ":" << line;
        entered += entries > 0;
      }
  EXPECT_GT(entered, 10);
}

TEST_F(TrioWhiteRun, LedSetCalledSixteenTimesFromIniWhite) {
  const CallgrindProfile p = read_callgrind(run_->callgrind);
  ASSERT_TRUE(p.calls.count({"Ini_White", "LED_Set"}));
  EXPECT_EQ(p.calls.at({"Ini_White", "LED_Set"}).count, 16u);
  // LED_Set calls nothing: its inclusive cost is its self cost.
  EXPECT_EQ(p.calls.at({"Ini_White", "LED_Set"}).cycles, p.self.at("LED_Set").first);
  for (const auto& [call, c] : p.calls)
    if (call.second == "LED_Set") {
      EXPECT_EQ(call.first, "Ini_White");
    }
}

}  // namespace

// A line counts once each time control enters it from another line, as gcov counts: in each chase,
// the line of the LED_Set call runs 16 times a frame (its call splits it in two blocks, which count
// once together), and the line that sends the frame once a frame.
TEST(TrioEffectsCoverage, ChaseLinesCountTheirRunsFromTheFrames) {
  const ProfiledRun profiled = profiled_run("trio-effects");
  const Tracefile t = read_tracefile(profiled.info);
  std::map<std::string, std::uint64_t> frames;  // grayscale frames by effect
  for (const sim::FrameRecord& f : profiled.frames)
    if (f.kind == chain::FrameKind::kGrayscale) ++frames[f.effect];
  int chases = 0;
  for (const auto& [effect, sent] : frames) {
    if (!effect.starts_with("ChasingEffect_")) continue;
    ++chases;
    SCOPED_TRACE(effect + ", " + std::to_string(sent) + " frames");
    ASSERT_TRUE(t.count(effect));
    std::map<std::string, std::vector<std::uint64_t>> counts;  // by what the line does
    for (const auto& [path, r] : t.at(effect)) {
      if (!path.ends_with("/effects/chasing.cpp")) continue;
      std::ifstream in(source_file(path));
      ASSERT_TRUE(in) << path;
      std::vector<std::string> source;
      for (std::string l; std::getline(in, l);) source.push_back(l);
      for (const auto& [line, n] : r.lines) {
        ASSERT_LE(static_cast<std::size_t>(line), source.size());
        const std::string& text = source[static_cast<std::size_t>(line) - 1];
        if (n == 0) continue;
        for (const char* call : {"LED_Set(", "send_frame()"})
          if (text.find(call) != std::string::npos) counts[call].push_back(n);
      }
    }
    EXPECT_EQ(counts["LED_Set("], std::vector<std::uint64_t>{16 * sent});
    EXPECT_EQ(counts["send_frame()"], std::vector<std::uint64_t>{sent});
  }
  EXPECT_EQ(chases, 5);
}
