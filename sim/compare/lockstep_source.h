#pragma once
// Reference frames from another image, run in a second simulator one frame at a time, so that two
// builds are compared without recording anything.
#include <memory>

#include "compare/frame_source.h"

namespace compare {

class LockstepSource : public FrameSource {
 public:
  // `limits` bound the reference run as they bound the compared one (the frame limit is ignored:
  // the reference runs one frame ahead at most). Throws InputError when the image cannot be loaded
  // or is built for another board than `board`.
  LockstepSource(std::string path, const sim::BoardProfile& board, const sim::Limits& limits);
  ~LockstepSource() override;
  std::optional<sim::FrameRecord> next() override;
  std::string here() const override;
  std::string end() const override;

 private:
  std::string path_;
  sim::Limits limits_;
  std::unique_ptr<sim::ElfImage> image_;
  std::unique_ptr<sim::Simulator> simulator_;
  std::optional<sim::FrameRecord> latched_;
  std::string end_reason_;
};

}  // namespace compare
