#pragma once
// Reference frames from a frame log, each checked against the board's channel count.
#include "frame_log/frame_log.h"
#include "compare/frame_source.h"
#include "sim/board/board_profile.h"

namespace compare {

class LogSource : public FrameSource {
 public:
  LogSource(std::string path, const sim::BoardProfile& board);
  // Reads `reader`, the already opened `path`.
  LogSource(std::string path, std::unique_ptr<frame_log::LineReader> reader, const sim::BoardProfile& board);
  // A log is not run, so `stop_requested` is not polled: a wait for a stream that has nothing yet
  // ends on the stop descriptor its reader was given.
  std::optional<sim::FrameRecord> next(const std::function<bool()>& stop_requested) override;
  bool stopped() const override { return log_.stopped(); }
  std::string here() const override;
  std::string end() const override;

 private:
  frame_log::FrameLog log_;
  const sim::BoardProfile& board_;
};

// The number of channel values in each of the board's frames.
std::size_t channel_count(const sim::BoardProfile& board);

}  // namespace compare
