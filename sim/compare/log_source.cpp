/*
 * Hands out the recorded frames of a log one at a time and reports, through the log itself, a
 * frame whose number of channel values does not match the board. The log's current line also gives
 * the path:line texts that point at the last frame read and at the place where the log ends.
 */
#include "compare/log_source.h"

namespace compare {

std::size_t channel_count(const sim::BoardProfile& board) {
  return static_cast<std::size_t>(board.drivers) *
         static_cast<std::size_t>(chain::channels_per_driver(board.driver));
}

LogSource::LogSource(std::string path, const sim::BoardProfile& board)
    : log_(std::move(path)), board_(board) {}

LogSource::LogSource(std::string path, std::unique_ptr<frame_log::LineReader> reader,
                     const sim::BoardProfile& board)
    : log_(std::move(path), std::move(reader)), board_(board) {}

// The callback is ignored. An empty result from the log is passed on without the size check.
std::optional<sim::FrameRecord> LogSource::next(const std::function<bool()>&) {
  std::optional<sim::FrameRecord> frame = log_.next();
  if (frame && frame->values.size() != channel_count(board_))
    log_.fail(log_.line(), std::to_string(frame->values.size()) + " channel values, but the " +
                               std::string(board_.name) + " board has " +
                               std::to_string(channel_count(board_)) +
                               " (a log of another board?)");
  return frame;
}

std::string LogSource::here() const { return log_.path() + ":" + std::to_string(log_.line()); }

std::string LogSource::end() const {
  return log_.path() + ":" + std::to_string(log_.line() + 1) + ": the reference ends here";
}

}  // namespace compare
