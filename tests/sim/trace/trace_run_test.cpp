// boardsim --trace on real runs, held against the run's other outputs: the frame log (each frame a
// slice from its latch to the next, its latch once the link has shifted its bits, inside the
// slice of its effect), the summary (the bits shifted, the run's length) and the collapsed stacks
// of --profile (the calls' cycles). And the names --trace takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"
#include "trace/trace_events.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::read_lines;
using test_support::read_text;
using namespace std::chrono_literals;

struct Slice {
  std::string name;
  double start, end;
  json args;
};

// The slices of a trace by process and track name.
std::map<std::string, std::map<std::string, std::vector<Slice>>> tracks(const json& trace) {
  std::map<int, std::string> process;
  std::map<std::pair<int, int>, std::string> track;
  std::map<std::string, std::map<std::string, std::vector<Slice>>> out;
  for (const json& e : trace.at("traceEvents")) {
    const int pid = e.at("pid"), tid = e.at("tid");
    if (e.at("ph") == "M" && tid == 0) process[pid] = e.at("args").at("name");
    if (e.at("ph") == "M" && tid != 0) track[{pid, tid}] = e.at("args").at("name");
    if (e.at("ph") == "X")
      out[process.at(pid)][track.at({pid, tid})].push_back(
          {e.at("name"), e.at("ts"), e.at("ts").get<double>() + e.at("dur").get<double>(),
           e.value("args", json::object())});
  }
  return out;
}

// The number after `key` in the summary.
double summary_number(const std::string& summary, const std::string& key) {
  const std::size_t at = summary.find(key);
  EXPECT_NE(at, std::string::npos) << key << " not in\n" << summary;
  return at == std::string::npos ? 0 : std::stod(summary.substr(at + key.size()));
}

constexpr double kGrid = 1.0 / 1024;  // µs: where a moment lies on the trace's grid

class TraceRun : public ::testing::TestWithParam<const char*> {};

TEST_P(TraceRun, AgreesWithTheFrameLogTheSummaryAndTheProfile) {
  const std::string image = test_support::image_path(GetParam());
  ASSERT_TRUE(fs::exists(image)) << image << " is not built";
  test_support::ScratchDir dir("trace_run_test");
  const auto run = test_support::run_boardsim(
      BOARDSIM_PROGRAM,
      {"--batch", "--seconds", "3", "--trace", dir.path("run.json"), "--frames-out",
       dir.path("frames.jsonl"), "--profile", dir.path("run.folded"), image},
      dir, 300s);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string title = fs::path(image).filename().string();
  auto all = tracks(json::parse(read_text(dir.path("run.json"))));
  ASSERT_EQ(all.size(), 2u);
  auto& show = all.at(title + ": the show on simulated time");
  const std::vector<Slice>& frames = show.at("frames");
  const std::vector<Slice>& effects = show.at("effects");
  const std::vector<Slice>& link = show.at("link: bits shifted");

  // Frames: one slice a logged frame, from its latch to the next latch, the last to the run's end.
  const std::vector<std::string> log = read_lines(dir.path("frames.jsonl"));
  ASSERT_EQ(frames.size(), log.size());
  ASSERT_GT(frames.size(), 2u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    const json f = json::parse(log[i]);
    const Slice& slice = frames[i];
    EXPECT_EQ(slice.name, "frame " + std::to_string(f.at("index").get<std::uint64_t>()));
    EXPECT_EQ(slice.args.at("kind"), f.at("kind"));
    EXPECT_NEAR(slice.start, f.at("time_s").get<double>() * 1e6, kGrid) << slice.name;
    if (i + 1 < frames.size()) {
      EXPECT_EQ(slice.end, frames[i + 1].start) << slice.name;
    }
    // Latched once its bits are shifted: after a shifting that came since the frame before, and
    // while none is going on.
    const double previous_latch = i > 0 ? frames[i - 1].start : 0;
    EXPECT_TRUE(std::any_of(link.begin(), link.end(), [&](const Slice& l) {
      return previous_latch <= l.start && l.end <= slice.start;
    })) << slice.name << " latched without a shifting before it";
    EXPECT_TRUE(std::none_of(link.begin(), link.end(), [&](const Slice& l) {
      return l.start < slice.start && slice.start < l.end;
    })) << slice.name << " latched while bits were shifted";
    // Inside a slice of the effect it belongs to.
    const auto effect = std::find_if(effects.begin(), effects.end(), [&](const Slice& e) {
      return e.start <= slice.start && slice.start <= e.end;
    });
    ASSERT_NE(effect, effects.end()) << slice.name << " in no effect";
    EXPECT_EQ(effect->name, f.at("effect")) << slice.name;
  }
  EXPECT_NEAR(frames.back().end, summary_number(run.out, "simulated time: ") * 1e6, 1);

  // The link: every bit the summary counts, in slices that follow one another.
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < link.size(); ++i) {
    bits += link[i].args.at("bits").get<std::uint64_t>();
    EXPECT_EQ(link[i].name, std::to_string(link[i].args.at("bits").get<std::uint64_t>()) + " bits");
    EXPECT_LE(link[i].start, link[i].end);
    if (i > 0) {
      EXPECT_LE(link[i - 1].end, link[i].start);
    }
  }
  EXPECT_EQ(bits, static_cast<std::uint64_t>(summary_number(run.out, "link: ")));

  // The calls: nested in their callers, and each function's cycles those of the collapsed
  // stacks (a function's self cycles are its slices' time not covered by its callees).
  const auto& profile = all.at(title + ": cycle profile, calls laid end to end (not when they ran)");
  ASSERT_EQ(profile.size(), 1u);
  const std::vector<Slice>& calls = profile.begin()->second;
  ASSERT_FALSE(calls.empty());
  const double mhz = summary_number(run.out, "MCLK now ");
  EXPECT_EQ(profile.begin()->first,
            "calls by cycles at " + std::to_string(static_cast<long>(mhz * 1e6 + 0.5)) + " Hz");
  std::vector<const Slice*> open;
  std::map<std::string, double> self_us;
  for (const Slice& s : calls) {
    while (!open.empty() && open.back()->end <= s.start) open.pop_back();
    if (!open.empty()) {
      EXPECT_LE(s.end, open.back()->end) << s.name << " outside its caller " << open.back()->name;
      self_us[open.back()->name] -= s.end - s.start;
    }
    self_us[s.name] += s.end - s.start;
    open.push_back(&s);
  }
  std::map<std::string, double> folded_cycles;
  for (const std::string& line : read_lines(dir.path("run.folded"))) {
    const std::size_t space = line.rfind(' ');
    std::string stack = line.substr(0, space);
    const std::string leaf = stack.substr(stack.rfind(';') + 1);
    folded_cycles[leaf] += std::stod(line.substr(space + 1));
  }
  for (const auto& [name, cycles] : folded_cycles) {
    if (cycles < 1000) continue;  // within the grid's rounding
    EXPECT_NEAR(self_us[name] * mhz, cycles, cycles * 1e-3) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Images, TraceRun, ::testing::Values("trio-effects", "duo-effects"),
                         [](const auto& info) { return test_support::test_name(info.param); });

TEST(TraceNames, TakesJsonAStreamOrStandardOutputAndRefusesOtherNamesBeforeTheRun) {
  const std::string image = test_support::image_path("single-breath");
  ASSERT_TRUE(fs::exists(image)) << image << " is not built";
  test_support::ScratchDir dir("trace_names_test");
  for (const char* name : {"run.txt", "run"}) {
    const auto run = test_support::run_boardsim(
        BOARDSIM_PROGRAM, {"--batch", "--frames", "3", "--trace", dir.path(name), image}, dir, 60s);
    EXPECT_EQ(run.status, 2) << name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("does not end in .json"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "no run, no summary";
    EXPECT_FALSE(fs::exists(dir.path(name)));
  }
  // A device takes it whatever its name.
  const auto to_device = test_support::run_boardsim(
      BOARDSIM_PROGRAM, {"--batch", "--frames", "3", "--trace", "/dev/null", image}, dir, 60s);
  EXPECT_EQ(to_device.status, 0) << to_device.err;
  // To standard output: the trace alone there, the summary on standard error.
  const auto run = test_support::run_boardsim(
      BOARDSIM_PROGRAM, {"--batch", "--frames", "3", "--trace", "-", image}, dir, 60s);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto all = tracks(json::parse(run.out));
  EXPECT_EQ(all.size(), 1u) << "no profile asked for, none in the trace";
  EXPECT_EQ(all.begin()->second.at("frames").size(), 3u);
  EXPECT_NE(run.err.find("frames: 3"), std::string::npos) << run.err;
}

}  // namespace
