// Saving the machine and restoring it: the run from a restored snapshot gives back, byte for byte,
// the frames, pin changes, cycles and show state of the run that went on from the save.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "images.h"
#include "sim/simulator.h"

namespace {

// Everything a run after the snapshot shows, flattened into comparable values.
struct Trace {
  std::vector<std::string> frames;
  std::vector<std::string> pins;
  std::string end;

  bool operator==(const Trace&) const = default;
};

std::string frame_text(const sim::FrameRecord& f) {
  std::string t = std::to_string(f.index) + " " + std::to_string(f.cycle) + " " +
                  std::to_string(f.time_s) + " " + std::to_string(static_cast<int>(f.kind)) + " " +
                  f.effect + ":";
  for (int v : f.values) t += " " + std::to_string(v);
  return t;
}

// The simulator's listeners stay for its life, so each records into whichever trace is current.
struct Recorder {
  Trace* into = nullptr;
  explicit Recorder(sim::Simulator& s) {
    s.add_frame_listener([this](const sim::FrameRecord& f) {
      if (into) into->frames.push_back(frame_text(f));
    });
    s.add_pin_listener([this](const sim::PinChange& p) {
      if (into)
        into->pins.push_back(std::to_string(p.cycle) + " " +
                             std::to_string(static_cast<int>(p.line)) + " " +
                             std::to_string(p.level) + " " + std::to_string(p.instructions) + " " +
                             std::to_string(p.pc));
    });
  }
};

// Runs to frame `until` (or the end of the program) and records the run and where it left the
// board.
Trace run_to(sim::Simulator& s, Recorder& r, std::uint64_t until) {
  Trace t;
  r.into = &t;
  sim::Limits limits;
  limits.frames = until;
  const sim::Stop stop = s.run(limits);
  r.into = nullptr;
  const sim::LinkCost& cost = s.link_cost();
  t.end = std::string(sim::stop_name(stop)) + " cycle " + std::to_string(s.cycles()) +
          " instructions " + std::to_string(s.instructions()) + " frames " +
          std::to_string(s.frames().total()) + " grayscale " +
          std::to_string(s.frames().of(chain::FrameKind::kGrayscale)) + " passes " +
          std::to_string(s.show().passes_completed()) + " seconds " + std::to_string(s.seconds()) +
          " mclk " + std::to_string(s.time().mclk_hz()) + " effect " + s.show().effect() + " segments " +
          std::to_string(s.show().segments().size()) + " bits " +
          std::to_string(cost.bits_shifted()) + " pc " +
          std::to_string(s.read_register(sim::Cpu::kPc)) + " sp " +
          std::to_string(s.read_register(13)) + " stack " + std::to_string(s.stack().use().used()) +
          " log " + std::to_string(s.registers().log.events().size()) +
          (s.idle_reason() ? " " + s.idle_reason()->text() : "") +
          (s.fault() ? " " + s.fault()->cause : "");
  return t;
}

struct SnapshotCase {
  const char* image;
  sim::BoardKind board;
  std::uint64_t saved_at;  // frame
  std::uint64_t more;      // frames run after it
};

class Snapshot : public testing::TestWithParam<SnapshotCase> {};

TEST_P(Snapshot, RunFromARestoredSnapshotRepeatsTheRunFromTheSave) {
  const SnapshotCase& c = GetParam();
  const std::string path = test_support::image_path(c.image);
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not built";
  const auto image = sim::ElfImage::load(path);
  sim::Simulator s(image, c.board);
  Recorder recorder(s);

  run_to(s, recorder, c.saved_at);
  const sim::Snapshot saved = s.save();
  const Trace first = run_to(s, recorder, c.saved_at + c.more);
  ASSERT_FALSE(first.frames.empty());
  ASSERT_FALSE(first.pins.empty());

  // Back in the simulator that ran ahead: every model must drop what it saw since the save.
  s.restore(saved);
  EXPECT_EQ(s.frames().total(), c.saved_at);
  ASSERT_TRUE(s.frames().last());
  EXPECT_EQ(s.frames().last()->index + 1, c.saved_at) << "the last frame is the one before the save";
  const Trace again = run_to(s, recorder, c.saved_at + c.more);
  EXPECT_EQ(again.end, first.end);
  EXPECT_EQ(again.frames, first.frames);
  EXPECT_TRUE(again.pins == first.pins)
      << again.pins.size() << " pin changes, want " << first.pins.size();

  // Twice from the same snapshot: restoring does not use it up.
  s.restore(saved);
  EXPECT_EQ(run_to(s, recorder, c.saved_at + c.more), first);
}

// The engine's saved context points into the engine that made it.
TEST(SnapshotOwner, AnotherSimulatorRefusesIt) {
  const std::string path = test_support::image_path("trio-effects");
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is not built";
  const auto image = sim::ElfImage::load(path);
  sim::Simulator s(image, sim::BoardKind::kTrio);
  sim::Simulator other(image, sim::BoardKind::kTrio);
  const sim::Snapshot saved = s.save();
  EXPECT_THROW(other.restore(saved), std::logic_error);
  sim::Limits two;
  two.frames = 2;
  EXPECT_EQ(other.run(two), sim::Stop::kBound);  // untouched by the refused restore
}

// Saved mid-show on each board, and on the 24-channel image shortly before it idles (its run from
// the save ends in the idle loop).
INSTANTIATE_TEST_SUITE_P(
    Images, Snapshot,
    testing::Values(SnapshotCase{"trio-effects", sim::BoardKind::kTrio, 40, 30},
                    SnapshotCase{"duo-effects", sim::BoardKind::kDuo, 25, 30},
                    SnapshotCase{"single-breath", sim::BoardKind::kSingle, 25, 30},
                    SnapshotCase{"trio-white", sim::BoardKind::kTrio, 1, 1000}),
    [](const testing::TestParamInfo<SnapshotCase>& info) {
      std::string name = info.param.image;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
