#pragma once
// Reference frames from another image, run in a second simulator on a thread of its own alongside
// the compared run, so that two builds are compared without recording anything. The reference runs
// at most a few frames ahead of what has been asked for.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "compare/frame_source.h"
#include "sim/simulator.h"

namespace sim {
class LinkWatch;
}

namespace compare {

class LockstepSource : public FrameSource {
 public:
  // `limits` bound the reference run as they bound the compared one (the frame limit is ignored:
  // the reference runs only a few frames ahead). Throws InputError when the image cannot be loaded
  // or is built for another board than `board`. The reference starts with the first next().
  // `attach`, when given, is made with the simulator before the run (compare_run.h); the run is
  // then one of its own, and keeps the frame limit.
  LockstepSource(std::string path, const sim::BoardProfile& board, const sim::Limits& limits,
                 const std::function<std::unique_ptr<RunAttachment>(sim::Simulator&)>& attach = {});
  // Stops the reference run.
  ~LockstepSource() override;
  // Throws ReferenceStalled when no frame latches for LinkWatch::kQuietSeconds of simulated time
  // and no time or cycle limit would end the reference run.
  std::optional<sim::FrameRecord> next(const std::function<bool()>& stop_requested) override;
  bool stopped() const override { return stopped_; }
  bool reached_time_limit() const override;
  std::string here() const override;
  std::string end() const override;

 private:
  void run_reference();

  std::string path_;
  sim::Limits limits_;
  std::unique_ptr<sim::ElfImage> image_;
  std::unique_ptr<sim::Simulator> simulator_;      // the reference thread's while it runs
  std::unique_ptr<sim::LinkWatch> watch_;    // the reference thread's
  std::unique_ptr<RunAttachment> attachment_;     // the run's thread's while it runs
  std::uint64_t returned_ = 0;                    // frames next() has returned
  bool stopped_ = false;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<sim::FrameRecord> ahead_;  // latched, not yet returned
  bool ended_ = false;
  bool cancelled_ = false;
  std::exception_ptr error_;
  std::optional<std::string> stalled_;  // why the reference run stalled
  std::uint64_t frames_at_end_ = 0;
  bool time_limit_reached_ = false;
  std::string end_reason_;
  std::thread thread_;
};

}  // namespace compare
