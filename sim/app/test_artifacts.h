#pragma once
// `boardsim test --artifacts DIR`: for each failing scenario a folder with what its own run saw,
// nothing run again: the frames up to the failure (JSON Lines), a VCD window of the link lines over
// the last frames with its GTKWave save file, the timeline picture with the failure marked, the web
// player and a page that opens it at the failure (#t=), and reproduce.sh with the command.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "html/show_recorder.h"
#include "scenario/executor.h"
#include "scenario/reports.h"
#include "timeline/frame_samples.h"

namespace boardsim {

// What one scenario's run keeps for its evidence, listening from reset: the link's pin changes
// since the latch of the frame kWindowFrames before the last (so the window holds those frames'
// bits whole), the timeline's samples and the web player's recording.
class Evidence {
 public:
  static constexpr std::size_t kWindowFrames = 3;
  explicit Evidence(sim::Simulator& simulator);

  struct Window {
    std::uint64_t start_cycle = 0;
    std::array<bool, chain::kLineCount> start_levels{};
    std::vector<sim::PinChange> changes;
  };
  const Window& window() const { return window_; }
  const timeline::FrameSamples& samples() const { return samples_; }
  const html::ShowRecorder& show() const { return show_; }

 private:
  void latched(const sim::FrameRecord& frame);

  Window window_;
  std::deque<sim::PinChange> changes_;
  std::deque<std::uint64_t> latches_;
  timeline::FrameSamples samples_;
  html::ShowRecorder show_;
};

class TestArtifacts {
 public:
  explicit TestArtifacts(std::string folder) : folder_(std::move(folder)) {}
  // Creates the folder when missing; the problem, empty on success.
  std::string prepare() const;
  // The folder each scenario's evidence would go to, "<file>--<scenario>" in the folder given,
  // with "-2", "-3"... where two would share one name: never one folder for two scenarios.
  std::vector<std::string> folders(
      const std::vector<std::pair<std::string, std::string>>& file_and_scenario) const;
  // Writes `folder` for one failed scenario; the problem, empty on success.
  std::string write(const scenario::Result& result, scenario::Executor& executor,
                    const Evidence& evidence, const std::string& folder) const;

 private:
  std::string folder_;
};

}  // namespace boardsim
