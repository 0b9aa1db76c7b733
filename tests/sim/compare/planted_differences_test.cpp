// Differences planted in a copy of a golden log, each found at the frame where it was planted, with
// the effect playing there and the channels named as LED and colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compare/comparison.h"
#include "compare/difference_report.h"
#include "frame_log/frame_json.h"
#include "compare/log_source.h"

namespace {

namespace fs = std::filesystem;
using Frames = std::vector<sim::FrameRecord>;

std::string golden(const std::string& image) {
  return std::string(SOURCE_DIR) + "/tests/golden/" + image + ".jsonl.gz";
}

// Drains the log in file order, so an index into the result is the frame's position in the log.
// The loop ends when next() returns an empty optional.
Frames read_all(const std::string& path) {
  frame_log::FrameLog log(path);
  Frames frames;
  while (auto f = log.next()) frames.push_back(std::move(*f));
  return frames;
}

// One cycle at this rate is 1/12 us, the 0.083 us that the one-cycle plant expects in its report.
constexpr std::uint32_t kMclkHz = 12'000'000;

// With no difference found, `difference` is empty and `report` stays an empty string.
struct Outcome {
  std::optional<compare::Difference> difference;
  // Frames that matched before the comparison stopped, hence also the zero-based index of the
  // first frame that differs.
  std::uint64_t equal;
  std::string report;
};

// The run's frames against a reference log of `reference` frames, as boardsim feeds them.
Outcome compare_with(const Frames& run, const Frames& reference, const sim::BoardProfile& board,
                     compare::CompareOptions options) {
  // The process id keeps test processes running in parallel off each other's file. Calls within
  // one process reuse the name, each rewriting the file and removing it at the end.
  const fs::path path =
      fs::temp_directory_path() / ("planted_" + std::to_string(::getpid()) + ".jsonl");
  {
    // The inner scope closes the stream, so the whole log is flushed to disk before LogSource
    // opens it.
    std::ofstream out(path, std::ios::binary);
    for (const auto& f : reference) out << frame_log::frame_line(f);
  }
  compare::LogSource source(path.string(), board);
  compare::Comparison comparison(source, options);
  Outcome outcome{std::nullopt, 0, {}};
  for (const auto& f : run) {
    // Stopping at the first difference matters: another call would overwrite the result with that
    // of a later frame.
    outcome.difference = comparison.compare(f);
    if (outcome.difference) break;
  }
  outcome.equal = comparison.equal_frames();
  if (outcome.difference) {
    std::ostringstream text;
    compare::print_difference(text, *outcome.difference, board, "ref", kMclkHz);
    outcome.report = text.str();
  }
  fs::remove(path);
  return outcome;
}

// The edit is made to the reference, never to the run, so the report describes it from the other
// side: a latch moved late in the reference reads as the run latching earlier.
struct Plant {
  const char* name;
  const char* image;
  sim::BoardKind board;
  std::function<void(Frames&, std::size_t at)> edit;
  compare::CompareOptions options;
  bool found;  // a difference at `at`, else all equal
  // Given the unedited run. Null where `found` is false, since the test moves on before calling
  // it.
  std::function<std::string(const Frames&, std::size_t at)> report_line;  // expected in the report
};

// A frame late in the pass: among the chases, after every breathing effect.
std::size_t late_frame(const Frames& frames) { return frames.size() - 40; }

// Expects the reference to be one above the run, as one_channel plants it: a run value of 5 gives
// "LED 1 green 5 (reference 6)".
std::string channel_line(const std::string& led, const Frames& f, std::size_t at,
                         std::size_t channel) {
  const int v = f[at].values[channel];
  return led + " " + std::to_string(v) + " (reference " + std::to_string(v + 1) + ")";
}

std::string shift_line(std::uint64_t cycles, const char* direction) {
  return "timing:  latched " + std::to_string(cycles) + " cycles " + direction +
         " than the reference";
}

// One channel's value raised by one in the reference.
Plant one_channel(const char* name, const char* image, sim::BoardKind board, std::size_t channel,
                  std::string led) {
  // The lambdas hold the channel and the LED name by value, because they are called after this
  // function has returned.
  return {name,
          image,
          board,
          [channel](Frames& f, std::size_t at) { f[at].values[channel] += 1; },
          compare::CompareOptions{},
          true,
          [channel, led = std::move(led)](const Frames& f, std::size_t at) {
            return "1 channel differs: " + channel_line(led, f, at, channel);
          }};
}

TEST(PlantedDifference, FoundAtItsFrameWithEffectAndChannels) {
  const compare::CompareOptions values_only{};
  const compare::CompareOptions exact_timing{true, 0};
  const compare::CompareOptions one_cycle{true, 1};
  // On the planar board each colour is a block of 16 channels: 17 = 16 + 1 is LED 1 green, 47 = 32
  // + 15 is LED 15 blue. The others keep three channels together per LED: 44 = 3 * 14 + 2 is LED
  // 14 blue, 23 = 3 * 7 + 2 is LED 7 blue.
  const Plant plants[] = {
      one_channel("one value, planar board", "trio-effects", sim::BoardKind::kTrio, 17,
                  "LED 1 green"),
      one_channel("first channel, planar board", "trio-effects", sim::BoardKind::kTrio, 0,
                  "LED 0 red"),
      one_channel("last channel, planar board", "trio-effects", sim::BoardKind::kTrio, 47,
                  "LED 15 blue"),
      one_channel("one value, interleaved board", "duo-effects", sim::BoardKind::kDuo, 44,
                  "LED 14 blue"),
      one_channel("first channel, interleaved board", "duo-effects", sim::BoardKind::kDuo, 0,
                  "LED 0 red"),
      one_channel("last channel, interleaved board", "duo-effects", sim::BoardKind::kDuo, 47,
                  "LED 15 blue"),
      one_channel("first channel, single driver", "single-breath", sim::BoardKind::kSingle, 0,
                  "LED 0 red"),
      one_channel("last channel, single driver", "single-breath", sim::BoardKind::kSingle, 23,
                  "LED 7 blue"),
      {"missing frame", "trio-effects", sim::BoardKind::kTrio,
       [](Frames& f, std::size_t at) { f.erase(f.begin() + static_cast<std::ptrdiff_t>(at)); },
       exact_timing, true,
       [](const Frames& f, std::size_t at) {
         // With its own frame erased, the reference has the next one at this index. If the run
         // latches at 1000 and then 1500, it is 500 cycles early.
         return shift_line(f[at + 1].cycle - f[at].cycle, "earlier");
       }},
      {"extra frame", "duo-effects", sim::BoardKind::kDuo,
       [](Frames& f, std::size_t at) {
         f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), f[at - 1]);
       },
       exact_timing, true,
       [](const Frames& f, std::size_t at) {
         // The reference repeats the previous frame here, so the run's own frame comes later by
         // the gap between the two.
         return shift_line(f[at].cycle - f[at - 1].cycle, "later");
       }},
      {"frame of the other kind", "trio-effects", sim::BoardKind::kTrio,
       [](Frames& f, std::size_t at) { f[at].kind = chain::FrameKind::kDotCorrection; },
       values_only, true,
       [](const Frames&, std::size_t) { return "kind:    grayscale (reference: dot correction)"; }},
      {"latch one cycle late", "trio-effects", sim::BoardKind::kTrio,
       [](Frames& f, std::size_t at) { f[at].cycle += 1; }, exact_timing, true,
       [](const Frames&, std::size_t) {
         return "timing:  latched 1 cycle earlier than the reference (-0.083 us)";
       }},
      {"latch one cycle late, within a tolerance of one", "trio-effects", sim::BoardKind::kTrio,
       [](Frames& f, std::size_t at) { f[at].cycle += 1; }, one_cycle, false, nullptr},
      {"latch one cycle late, timing not compared", "trio-effects", sim::BoardKind::kTrio,
       [](Frames& f, std::size_t at) { f[at].cycle += 1; }, values_only, false, nullptr},
  };
  // Each golden log is read once and shared by its plants. References into a std::map stay valid
  // as further logs are added.
  std::map<std::string, Frames> logs;
  for (const Plant& p : plants) {
    SCOPED_TRACE(p.name);
    if (!logs.count(p.image)) logs[p.image] = read_all(golden(p.image));
    const Frames& run = logs[p.image];
    // Needs a log of more than 40 frames: the index is unsigned, and the extra-frame plant also
    // reads the frame before it.
    const std::size_t at = late_frame(run);
    // A full copy, so the edit does not reach the cached log that later plants start from.
    Frames reference = run;
    p.edit(reference, at);
    const Outcome o = compare_with(run, reference, sim::profile(p.board), p.options);
    if (!p.found) {
      EXPECT_FALSE(o.difference) << o.report;
      // Shows that the comparison went through the whole run, not merely that it reported nothing.
      EXPECT_EQ(o.equal, run.size());
      continue;
    }
    ASSERT_TRUE(o.difference);
    EXPECT_EQ(o.equal, at);
    // The newline closes the number: without it, frame 96 would also be found in "frame 960".
    EXPECT_NE(o.report.find("differs from ref at frame " + std::to_string(at) + "\n"),
              std::string::npos)
        << o.report;
    // The reference's effect is read after the edit, so for a missing or extra frame it is that of
    // the neighbour now at this index.
    EXPECT_NE(
        o.report.find("effect:  " + run[at].effect + " (reference: " + reference[at].effect + ")"),
        std::string::npos)
        << o.report;
    const std::string expected = p.report_line(run, at);
    EXPECT_NE(o.report.find(expected), std::string::npos) << "expected: " << expected << "\n"
                                                          << o.report;
  }
}

}  // namespace
