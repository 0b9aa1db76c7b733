/*
 * Turns two names into frame sources for one common board. open_one tells an image from a frame
 * log by the first bytes, and open_sides then settles the board before any source is made, since
 * running an image and checking a log both need it. A log may have to give up its first frame for
 * that, which PeekedLog keeps and hands out again as the first result of next().
 */
#include "diff/sides.h"

#include <array>

#include "compare/compare_run.h"
#include "frame_log/frame_log.h"
#include "frame_log/line_reader.h"
#include "compare/log_source.h"
#include "sim/image/elf_image.h"

namespace diff {
namespace {

// Split in two because a hex escape takes in every hex digit that follows, and the E of ELF is
// one.
constexpr std::string_view kElfMagic =
    "\x7f"
    "ELF";

// A frame log whose first frame may have been read ahead to tell the board.
class PeekedLog : public compare::FrameSource {
 public:
  PeekedLog(std::string path, std::unique_ptr<frame_log::LineReader> reader)
      : log_(std::move(path), std::move(reader)) {}
  // The first frame's channel count, or nothing for an empty log.
  std::optional<std::size_t> channels() {
    // Set even when the log turns out to be empty, so the log is asked only once. This must come
    // before the first next(), or the frame read here would not be the first.
    if (!peeked_) {
      peeked_ = true;
      first_ = log_.next();
    }
    return first_ ? std::optional(first_->values.size()) : std::nullopt;
  }
  // Must be called before next(), which compares each frame with these values and names the board
  // in its error.
  void check(std::size_t channels, const sim::BoardProfile& board) {
    channels_ = channels;
    board_ = &board;
  }
  std::optional<sim::FrameRecord> next(const std::function<bool()>&) override {
    std::optional<sim::FrameRecord> frame;
    // Gives the frame read ahead exactly once; for an empty log that is the missing frame, which
    // ends the source.
    if (peeked_ && !given_first_) {
      given_first_ = true;
      frame = std::move(first_);
    } else {
      frame = log_.next();
    }
    // The frame read ahead is checked here too, as it was read before the board was known.
    if (frame && frame->values.size() != channels_)
      log_.fail(log_.line(), std::to_string(frame->values.size()) + " channel values, but the " +
                                 std::string(board_->name) + " board has " +
                                 std::to_string(channels_) + " (a log of another board?)");
    return frame;
  }
  bool stopped() const override { return log_.stopped(); }
  std::string here() const override { return log_.path() + ":" + std::to_string(log_.line()); }
  std::string end() const override {
    return log_.path() + ":" + std::to_string(log_.line() + 1) + ": the log ends here";
  }

 private:
  frame_log::FrameLog log_;
  bool peeked_ = false, given_first_ = false;
  std::optional<sim::FrameRecord> first_;
  std::size_t channels_ = 0;
  const sim::BoardProfile* board_ = nullptr;
};

// For an image log stays null, and told can stay empty if its symbols do not tell the board.
struct Opened {
  std::string path;
  std::unique_ptr<PeekedLog> log;          // a frame log
  std::optional<sim::BoardKind> told;      // an image's board, from its symbols
  bool image = false;
};

Opened open_one(const std::string& path, int stop_fd) {
  Opened o{path, {}, {}, false};
  std::unique_ptr<frame_log::LineReader> reader;
  try {
    reader = std::make_unique<frame_log::LineReader>(frame_log::open_for_reading(path), stop_fd);
    // The same reader goes on to the log, since a pipe cannot be opened again to read from its
    // start. An image is loaded anew by its path.
    o.image = reader->start(kElfMagic.size()) == kElfMagic;
  } catch (const frame_log::LineError& e) {
    throw compare::InputError{path + ": " + e.what};
  }
  if (!o.image) {
    o.log = std::make_unique<PeekedLog>(path, std::move(reader));
    return o;
  }
  try {
    o.told = sim::board_from_symbols(sim::ElfImage::load(path));
  } catch (const sim::ImageError& e) {
    throw compare::InputError{path + ": " + e.what()};
  }
  return o;
}

}  // namespace

Sides open_sides(const std::string& reference, const std::string& changed,
                 std::optional<sim::BoardKind> board, const sim::Limits& limits, int stop_fd,
                 const RunImage& run_changed) {
  std::array<Opened, 2> sides{open_one(reference, stop_fd), open_one(changed, stop_fd)};
  // Refused before either side is run.
  if (run_changed && !sides[1].image)
    throw compare::InputError{changed + ": a frame log; --inject needs an image to run"};
  for (const Opened& o : sides) {
    if (!o.told) continue;
    if (board && *board != *o.told)
      throw compare::InputError{o.path + ": an image for the " +
                                std::string(sim::profile(*o.told).name) + " board, not the " +
                                std::string(sim::profile(*board).name) + " board"};
    // From here on the board counts as given, so a second image for another board is refused by
    // the check above.
    board = o.told;
  }
  std::optional<std::size_t> channels;
  if (!board) {
    for (Opened& o : sides) {
      if (o.image) continue;
      // An empty log tells nothing, so the other one is asked. The first log with a frame decides:
      // 24 channels settle the board, while 48 leave it open and lead to the error below.
      channels = o.log->channels();
      if (!channels) continue;
      if (*channels == compare::channel_count(sim::profile(sim::BoardKind::kSingle)))
        board = sim::BoardKind::kSingle;
      break;
    }
  }
  if (!board)
    throw compare::InputError{
        "no image among " + reference + " and " + changed + " tells the board, " +
        (channels ? "and frames of " + std::to_string(*channels) + " channels fit more than one"
                  : "nor does a frame") +
        ": name it with --board"};
  const sim::BoardProfile& profile = sim::profile(*board);
  Sides out{*board, {}, {}};
  for (std::size_t k = 0; k < 2; ++k) {
    Opened& o = sides[k];
    std::unique_ptr<compare::FrameSource> source;
    // Only the changed side, k == 1, goes through run_changed; an image as the reference is run
    // plainly in either case.
    if (o.image && k == 1 && run_changed) {
      source = run_changed(o.path, profile);
    } else if (o.image) {
      source = compare::open_reference(o.path, profile, limits, stop_fd);
    } else {
      // Also catches a log that contradicts a board told by the other side's image or by the
      // caller, at its first frame.
      o.log->check(compare::channel_count(profile), profile);
      source = std::move(o.log);
    }
    (k == 0 ? out.reference : out.changed) = std::move(source);
  }
  return out;
}

}  // namespace diff
