#pragma once
// Reference frames from another image, run in a second simulator one frame at a time, so that two
// builds are compared without recording anything.
#include <memory>

#include "compare/frame_source.h"

namespace boardsim {
class LinkWatch;
}

namespace compare {

class LockstepSource : public FrameSource {
 public:
  // `limits` bound the reference run as they bound the compared one (the frame limit is ignored:
  // the reference runs one frame ahead at most). Throws InputError when the image cannot be loaded
  // or is built for another board than `board`.
  LockstepSource(std::string path, const sim::BoardProfile& board, const sim::Limits& limits);
  ~LockstepSource() override;
  // Throws ReferenceStalled when no frame latches for LinkWatch::kQuietSeconds of simulated time
  // and no time or cycle limit would end the reference run.
  std::optional<sim::FrameRecord> next(const std::function<bool()>& stop_requested) override;
  bool stopped() const override { return stopped_; }
  std::string here() const override;
  std::string end() const override;

 private:
  std::string path_;
  sim::Limits limits_;
  std::unique_ptr<sim::ElfImage> image_;
  std::unique_ptr<sim::Simulator> simulator_;
  std::unique_ptr<boardsim::LinkWatch> watch_;
  std::optional<sim::FrameRecord> latched_;
  std::string end_reason_;
  bool stopped_ = false;
};

}  // namespace compare
