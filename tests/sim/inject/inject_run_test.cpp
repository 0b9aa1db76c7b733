// Faults injected into the built images, each expectation worked out from the fault-free run of the
// same image in the test: the faulted frames against the fault-free ones transformed as the fault
// would transform them, and the verdict against where the frames say the show recovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "images.h"
#include "inject/fault.h"
#include "inject/session.h"
#include "sim/image/elf_image.h"
#include "sim/simulator.h"

namespace {

struct Recorded {
  std::vector<sim::FrameRecord> frames;
  std::vector<int> edges;  // rising shift-clock edges of each frame since the latch before it
  std::vector<inject::Applied> applied;
  std::optional<inject::Verdict> verdict;
  std::optional<sim::Fault> fault;
};

const sim::ElfImage& image(const std::string& name) {
  static std::map<std::string, sim::ElfImage> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end()) it = loaded.emplace(name, sim::ElfImage::load(test_support::image_path(name))).first;
  return it->second;
}

void record_frames(sim::Simulator& s, Recorded& r) {
  auto edges = std::make_shared<int>(0);
  s.add_pin_listener([edges](const sim::PinChange& c) {
    if (c.line == chain::Line::kShiftClock && c.level) ++*edges;
  });
  s.add_frame_listener([&r, edges](const sim::FrameRecord& f) {
    r.frames.push_back(f);
    r.edges.push_back(*edges);
    *edges = 0;
  });
}

// The image's run without faults, kept for the tests that use it.
const Recorded& fault_free(const std::string& name, std::uint64_t frames) {
  static std::map<std::pair<std::string, std::uint64_t>, Recorded> runs;
  const auto key = std::pair(name, frames);
  if (auto it = runs.find(key); it != runs.end()) return it->second;
  const sim::ElfImage& elf = image(name);
  sim::Simulator s(elf, *sim::board_from_symbols(elf));
  Recorded r;
  record_frames(s, r);
  sim::Limits limits;
  limits.frames = frames;
  s.run(limits);
  return runs.emplace(key, std::move(r)).first->second;
}

// The same run with `specs`, and its verdict against `reference`.
Recorded faulted(const std::string& name, std::uint64_t frames, const std::vector<std::string>& specs,
                 const Recorded& reference) {
  const sim::ElfImage& elf = image(name);
  sim::Simulator s(elf, *sim::board_from_symbols(elf));
  sim::Limits limits;
  limits.frames = frames;
  Recorded r;
  record_frames(s, r);
  std::size_t next = 0;
  inject::Session session(s, specs, limits, [&]() -> std::optional<sim::FrameRecord> {
    if (next < reference.frames.size()) return reference.frames[next++];
    return std::nullopt;
  });
  s.run(limits);
  session.finish();
  r.applied = session.injector().applied();
  r.fault = s.fault();
  r.verdict = session.verdict();
  return r;
}

// A frame as the bits its chain holds, the first shifted first: the highest channel's most
// significant bit first.
std::vector<int> bits_of(const std::vector<int>& values, int bits_per_channel) {
  std::vector<int> bits;
  for (auto c = values.size(); c-- > 0;)
    for (int b = bits_per_channel - 1; b >= 0; --b) bits.push_back((values[c] >> b) & 1);
  return bits;
}
std::string moment(double seconds) { return std::to_string(seconds) + "s"; }

TEST(Inject, DataStuckLowBlanksEveryFrameUntilItIsReleased) {
  const Recorded& clean = fault_free("trio-effects", 260);
  // From the latch of frame 100 to the latch of frame 200.
  const double from = clean.frames[100].time_s, until = clean.frames[200].time_s;
  const Recorded r = faulted("trio-effects", 260,
                             {"stuck:line=data,level=0,from=" + moment(from) + ",until=" + moment(until)}, clean);
  ASSERT_EQ(r.frames.size(), clean.frames.size());
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    if (i > 100 && i <= 200)
      EXPECT_TRUE(std::all_of(r.frames[i].values.begin(), r.frames[i].values.end(), [](int v) { return v == 0; }))
          << "frame " << i;
    else
      EXPECT_EQ(r.frames[i].values, clean.frames[i].values) << "frame " << i;
  }
  // Right again from the first frame after the release: as many frames after the fault as it
  // blanked.
  ASSERT_EQ(r.verdict->outcome, inject::Verdict::Outcome::kRecovers);
  EXPECT_EQ(*r.verdict->recovered_at, 201u);
  EXPECT_EQ(r.verdict->fault_frame, 101u);
  ASSERT_EQ(r.applied.size(), 1u);
  EXPECT_NEAR(r.verdict->recovered_seconds - r.verdict->fault_seconds,
              clean.frames[201].time_s - r.applied[0].seconds, 1e-9);
}

// Data held low for good from a latch on: every later frame is dark and the show stays wrong.
// On every image.
class DataStuckLow : public ::testing::TestWithParam<std::string> {};

TEST_P(DataStuckLow, DarkensEveryLaterFrame) {
  const std::string name = GetParam();
  const Recorded& clean = fault_free(name, 80);
  const std::size_t m = std::min<std::size_t>(50, clean.frames.size() - 2);
  const Recorded r = faulted(name, 80, {"stuck:line=data,level=low,from=" + moment(clean.frames[m].time_s)}, clean);
  ASSERT_EQ(r.frames.size(), clean.frames.size());
  for (std::size_t i = m + 1; i < r.frames.size(); ++i)
    EXPECT_TRUE(std::all_of(r.frames[i].values.begin(), r.frames[i].values.end(), [](int v) { return v == 0; })) << i;
  const bool any_lit = std::any_of(clean.frames.begin() + static_cast<std::ptrdiff_t>(m) + 1, clean.frames.end(),
                                   [](const sim::FrameRecord& f) {
                                     return std::any_of(f.values.begin(), f.values.end(), [](int v) { return v != 0; });
                                   });
  ASSERT_TRUE(any_lit) << "the fault-free frames after the fault must light something";
  EXPECT_EQ(r.verdict->outcome, inject::Verdict::Outcome::kStaysWrong);
}

INSTANTIATE_TEST_SUITE_P(Inject, DataStuckLow, ::testing::ValuesIn(test_support::firmware_images()),
                         [](const auto& info) { return test_support::test_name(info.param); });

// One shift-clock edge more, one lost, one data bit inverted, at bit B of frame N: frame N is the
// fault-free frame with its bits moved as the fault moves them, frame N + 1 is right again.
struct EdgeCase {
  const char* kind;
  const char* image;
  int bits_before_end;  // B, counted back from the frame's last edge
};

class EdgeFault : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeFault, ChangesItsFrameOnlyAsTheWireDoes) {
  const EdgeCase c = GetParam();
  constexpr std::uint64_t kFrame = 300;
  const Recorded& clean = fault_free(c.image, kFrame + 20);
  const std::vector<int>& clean_values = clean.frames[kFrame].values;
  ASSERT_EQ(clean.frames[kFrame].kind, chain::FrameKind::kGrayscale);
  const int edges = clean.edges[kFrame];
  const int bit = edges - 1 - c.bits_before_end;
  const Recorded r = faulted(c.image, kFrame + 20,
                             {std::string(c.kind) + ":frame=" + std::to_string(kFrame) + ",bit=" + std::to_string(bit)},
                             clean);
  ASSERT_EQ(r.frames.size(), clean.frames.size());
  // The chain holds the last bits shifted: the fault-free frame's bits are its last edges'.
  std::vector<int> bits = bits_of(clean_values, chain::kGrayscaleBits);
  const std::size_t at = bits.size() - 1 - static_cast<std::size_t>(c.bits_before_end);
  const std::string kind = c.kind;
  std::vector<int> expected = bits;
  if (kind == "extra-edge") {
    // Bit `at` twice: the bits before it move one further along the chain, the first falls out.
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), bits[at]);
    expected.erase(expected.begin());
  } else if (kind == "missing-edge") {
    // Bit `at` never shifted: the bits before it stay one nearer the data line, and the chain's
    // first bit is one from before the frame, which the check leaves out.
    expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    expected.insert(expected.begin(), -1);
  } else {
    expected[at] ^= 1;
  }
  std::vector<int> got = bits_of(r.frames[kFrame].values, chain::kGrayscaleBits);
  if (expected.front() == -1) expected.front() = got.front();
  EXPECT_EQ(got, expected);
  EXPECT_NE(r.frames[kFrame].values, clean_values) << "the fault must show in its frame";
  for (std::size_t i = 0; i < r.frames.size(); ++i)
    if (i != kFrame) {
      EXPECT_EQ(r.frames[i].values, clean.frames[i].values) << "frame " << i;
    }
  ASSERT_EQ(r.verdict->outcome, inject::Verdict::Outcome::kRecovers);
  EXPECT_EQ(*r.verdict->recovered_at, kFrame + 1);
  EXPECT_EQ(*r.verdict->recovered_at - r.verdict->fault_frame, 1u);
}

INSTANTIATE_TEST_SUITE_P(Inject, EdgeFault,
                         ::testing::Values(EdgeCase{"extra-edge", "trio-effects", 20},
                                           EdgeCase{"missing-edge", "trio-effects", 20},
                                           EdgeCase{"flip-data", "trio-effects", 3},
                                           EdgeCase{"extra-edge", "duo-effects", 200},
                                           EdgeCase{"flip-data", "single-breath", 0}),
                         [](const auto& info) {
                           return test_support::test_name(std::string(info.param.kind) + "_" + info.param.image);
                         });

// The chain broken after driver 1: the drivers past it keep what they latched last before the
// break, driver 1 goes on with the show.
TEST(Inject, ChainBrokenAfterTheFirstDriverFreezesTheOthers) {
  for (const char* name : {"trio-effects", "duo-effects"}) {
    SCOPED_TRACE(name);
    const Recorded& clean = fault_free(name, 1600);
    const sim::BoardProfile& board = sim::profile(*sim::board_from_symbols(image(name)));
    const auto first_back = static_cast<std::size_t>(board.channels_per_driver());
    // A frame after which the drivers past the first change: the break goes right after it.
    std::size_t k = 1;
    while (k + 1 < clean.frames.size() &&
           std::equal(clean.frames[k].values.begin() + static_cast<std::ptrdiff_t>(first_back), clean.frames[k].values.end(),
                      clean.frames[k + 1].values.begin() + static_cast<std::ptrdiff_t>(first_back)))
      ++k;
    ASSERT_LT(k + 1, clean.frames.size()) << "no frame changes the drivers past the first";
    const Recorded r = faulted(name, 1600, {"chain-break:after=1,at=" + moment(clean.frames[k].time_s)}, clean);
    ASSERT_EQ(r.frames.size(), clean.frames.size());
    const std::vector<int>& kept = clean.frames[k].values;
    for (std::size_t i = k + 1; i < r.frames.size(); ++i) {
      const std::vector<int>& v = r.frames[i].values;
      ASSERT_TRUE(std::equal(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(first_back), clean.frames[i].values.begin()))
          << "driver 1 in frame " << i;
      ASSERT_TRUE(std::equal(v.begin() + static_cast<std::ptrdiff_t>(first_back), v.end(),
                             kept.begin() + static_cast<std::ptrdiff_t>(first_back)))
          << "the drivers past the break in frame " << i;
    }
    EXPECT_EQ(r.verdict->outcome, inject::Verdict::Outcome::kStaysWrong);
    EXPECT_EQ(*r.verdict->first_wrong, k + 1);
  }
}

// A brown-out: the core starts again from its reset vector, the dot-correction frame (on the
// trio board) is sent again and the show plays from its start: the fault-free run's frames, each
// latched as many cycles later as the reset came. On every image, halfway through a frame's bits.
class BrownOut : public ::testing::TestWithParam<std::string> {};

TEST_P(BrownOut, RestartsTheShow) {
  const std::string name = GetParam();
  const Recorded& clean = fault_free(name, 120);
  const std::uint64_t m = std::min<std::uint64_t>(100, clean.frames.size() - 1);
  const std::uint64_t frames = m + 20;
  for (const char* drivers : {"keep", "lose"}) {
    SCOPED_TRACE(drivers);
    const double at = (clean.frames[m - 1].time_s + clean.frames[m].time_s) / 2;
    const Recorded r = faulted(name, frames, {"brown-out:at=" + moment(at) + ",drivers=" + drivers}, clean);
    ASSERT_EQ(r.applied.size(), 1u);
    ASSERT_EQ(r.applied[0].frame, m);
    const std::uint64_t reset_cycle = r.applied[0].cycle;
    ASSERT_GT(r.frames.size(), m + 1);
    for (std::size_t j = 0; m + j < r.frames.size(); ++j) {
      ASSERT_EQ(r.frames[m + j].kind, clean.frames[j].kind) << j;
      ASSERT_EQ(r.frames[m + j].values, clean.frames[j].values) << j;
      ASSERT_EQ(r.frames[m + j].cycle, clean.frames[j].cycle + reset_cycle) << j;
    }
    for (std::size_t i = 0; i < m; ++i) EXPECT_EQ(r.frames[i].values, clean.frames[i].values);
    ASSERT_FALSE(r.fault);
    EXPECT_EQ(r.verdict->restarts, std::vector<std::uint64_t>{m});
    // Kept, the drivers show frame m - 1 until the restarted show's first frame that lights the
    // LEDs; the fault-free run is dark before it. Lost, they are dark too.
    const bool lit = std::any_of(clean.frames[m - 1].values.begin(), clean.frames[m - 1].values.end(),
                                 [](int v) { return v != 0; });
    if (std::string(drivers) == "keep" && lit && clean.frames[m - 1].kind == chain::FrameKind::kGrayscale) {
      std::size_t first_gs = 0;
      while (clean.frames[first_gs].kind != chain::FrameKind::kGrayscale) ++first_gs;
      ASSERT_EQ(r.verdict->outcome, inject::Verdict::Outcome::kRecovers);
      EXPECT_EQ(*r.verdict->recovered_at, m + first_gs);
      ASSERT_FALSE(r.verdict->leds.empty());
      EXPECT_NEAR(r.verdict->leds[0].seconds, r.frames[m + first_gs].time_s - r.applied[0].seconds, 1e-9);
    } else if (std::string(drivers) == "lose") {
      EXPECT_EQ(r.verdict->outcome, inject::Verdict::Outcome::kUnchanged);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inject, BrownOut, ::testing::ValuesIn(test_support::firmware_images()),
                         [](const auto& info) { return test_support::test_name(info.param); });

// One bit of a brightness-curve entry inverted in flash: exactly the frames that show that
// entry's value differ, in those channels and by that bit.
TEST(Inject, FlippedCurveEntryChangesExactlyTheFramesThatUseIt) {
  const sim::ElfImage& elf = image("trio-effects");
  const sim::Symbol* curve = elf.find("color2pwm");
  ASSERT_NE(curve, nullptr);
  constexpr int kEntry = 200, kBit = 3;
  sim::Simulator probe(elf, sim::BoardKind::kTrio);
  std::uint8_t word[4] = {};
  ASSERT_TRUE(probe.read_memory(curve->address + 4 * kEntry, word));
  const int value = word[0] | word[1] << 8;
  // No other entry holds the same value, so that a frame showing it uses this one.
  for (int e = 0; e < 256; ++e) {
    std::uint8_t other[4] = {};
    ASSERT_TRUE(probe.read_memory(curve->address + 4 * static_cast<std::uint32_t>(e), other));
    if (e != kEntry) {
      ASSERT_NE(other[0] | other[1] << 8, value) << e;
    }
  }
  const Recorded& clean = fault_free("trio-effects", 600);
  const Recorded r = faulted(
      "trio-effects", 600,
      {"flip-memory:symbol=color2pwm+" + std::to_string(4 * kEntry) + ",bit=" + std::to_string(kBit) + ",at=0s"}, clean);
  ASSERT_EQ(r.frames.size(), clean.frames.size());
  std::size_t changed = 0;
  for (std::size_t i = 0; i < r.frames.size(); ++i) {
    std::vector<int> expected = clean.frames[i].values;
    if (clean.frames[i].kind == chain::FrameKind::kGrayscale)
      for (int& v : expected)
        if (v == value) v ^= 1 << kBit;
    if (expected != clean.frames[i].values) ++changed;
    EXPECT_EQ(r.frames[i].values, expected) << "frame " << i;
  }
  EXPECT_GT(changed, 0u) << "the run must use the entry";
}

// Two stuck faults on one line, the second inside the first: the line is held until the last one
// lets go, as one fault over the whole stretch would hold it.
TEST(Inject, OverlappingStuckFaultsHoldTheLineUntilTheLast) {
  const Recorded& clean = fault_free("duo-effects", 200);
  const auto at = [&](std::size_t i) { return moment(clean.frames[i].time_s); };
  const Recorded one = faulted("duo-effects", 200, {"stuck:line=data,level=0,from=" + at(50) + ",until=" + at(120)}, clean);
  const Recorded two = faulted("duo-effects", 200,
                               {"stuck:line=data,level=0,from=" + at(50) + ",until=" + at(100),
                                "stuck:line=data,level=0,from=" + at(80) + ",until=" + at(120)},
                               clean);
  ASSERT_EQ(one.frames.size(), two.frames.size());
  for (std::size_t i = 0; i < one.frames.size(); ++i) EXPECT_EQ(two.frames[i].values, one.frames[i].values) << i;
  EXPECT_EQ(*two.verdict->recovered_at, *one.verdict->recovered_at);
}

// A bit of the frame buffer in SRAM inverted while the firmware shifts the frame out, before it
// reads channel 0 (shifted last): that frame shows channel 0 with the bit inverted and is
// otherwise the fault-free frame. On every image.
class BufferFlip : public ::testing::TestWithParam<std::string> {};

TEST_P(BufferFlip, ReachesTheFrameBeingSent) {
  const std::string name = GetParam();
  const sim::ElfImage& elf = image(name);
  const char* buffer = elf.find("GSdata") ? "GSdata" : "PWMdata";
  ASSERT_NE(elf.find(buffer), nullptr);
  const Recorded& clean = fault_free(name, 60);
  const std::size_t m = std::min<std::size_t>(50, clean.frames.size() - 1);
  ASSERT_EQ(clean.frames[m].kind, chain::FrameKind::kGrayscale);
  // The moment of frame m's rising shift-clock edge 24 before its last: channel 1 is being
  // shifted (its value read), channel 0 (the last twelve edges) is still to be read.
  double at = 0;
  {
    sim::Simulator s(elf, *sim::board_from_symbols(elf));
    std::vector<double> edges;
    std::uint64_t latched = 0;
    s.add_pin_listener([&](const sim::PinChange& c) {
      if (latched == m && c.line == chain::Line::kShiftClock && c.level) edges.push_back(s.time().seconds_at(c.cycle));
    });
    s.add_frame_listener([&](const sim::FrameRecord&) { ++latched; });
    sim::Limits limits;
    limits.frames = m + 1;
    s.run(limits);
    ASSERT_GE(edges.size(), 24u);
    at = edges[edges.size() - 24];
  }
  const Recorded r = faulted(name, m + 1,
                             {"flip-memory:symbol=" + std::string(buffer) + ",bit=3,at=" + moment(at)}, clean);
  ASSERT_EQ(r.frames.size(), m + 1);
  for (std::size_t i = 0; i < m; ++i) EXPECT_EQ(r.frames[i].values, clean.frames[i].values) << i;
  std::vector<int> expected = clean.frames[m].values;
  expected[0] ^= 1 << 3;
  EXPECT_EQ(r.frames[m].values, expected);
}

INSTANTIATE_TEST_SUITE_P(Inject, BufferFlip, ::testing::ValuesIn(test_support::firmware_images()),
                         [](const auto& info) { return test_support::test_name(info.param); });

TEST(Inject, SameFaultsGiveTheSameRun) {
  const Recorded& clean = fault_free("duo-effects", 300);
  const std::vector<std::string> specs = {"extra-edge:frame=40,bit=100", "brown-out:at=0.5s",
                                          "stuck:line=latch,level=1,from=1s,until=1.1s"};
  const Recorded a = faulted("duo-effects", 300, specs, clean);
  const Recorded b = faulted("duo-effects", 300, specs, clean);
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (std::size_t i = 0; i < a.frames.size(); ++i) {
    EXPECT_EQ(a.frames[i].cycle, b.frames[i].cycle);
    EXPECT_EQ(a.frames[i].values, b.frames[i].values);
  }
  EXPECT_EQ(a.applied.size(), 3u);
}

}  // namespace
