#pragma once
// One side of a diff as it is read: its frames kept in a temporary file (fixed-size records, so
// that any frame is read back by its ordinal) and cut into effects as they come.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "diff/show_diff.h"

namespace diff {

class ShowDiff::Side {
 public:
  Side(std::size_t channels, const Options& options);

  // Reads the next frame of `source` into the file; false when the side has ended (its own end,
  // a limit, or a stop). Throws compare::InputError.
  bool pull(compare::FrameSource& source, const std::function<bool()>& stop_requested);
  bool ended() const { return ended_; }
  const std::vector<Occurrence>& effects() const { return effects_; }
  const SideSummary& summary() const { return summary_; }
  bool stopped() const { return stopped_; }
  // Ended at the time limit: its next frame, if any, latches after it.
  bool time_cut() const { return time_cut_; }

  // Frames `first` to `first + count - 1`, without their effect names; false when they cannot be
  // read back.
  bool read(std::uint64_t first, std::uint64_t count, std::vector<sim::FrameRecord>& out) const;

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void fail(const std::string& what) const;

  std::size_t channels_;
  const Options& options_;
  std::unique_ptr<std::FILE, CloseFile> file_;
  std::vector<std::uint8_t> record_;
  std::vector<Occurrence> effects_;
  SideSummary summary_;
  std::uint64_t last_cycle_ = 0;
  double last_s_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
  bool time_cut_ = false;
};

}  // namespace diff
