#pragma once
// The two sides of a diff opened from their names: each a frame log (plain or gzip, read as a
// stream) or an image, run on a thread of its own within the limits, as --compare runs one.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "compare/frame_source.h"
#include "sim/board/board_profile.h"
#include "sim/run/run_records.h"

namespace diff {

struct Sides {
  sim::BoardKind board;
  std::unique_ptr<compare::FrameSource> reference;
  std::unique_ptr<compare::FrameSource> changed;
};

// Opens both. The board is `board` when given (an image or a log that contradicts it is refused),
// else the one an image's link routine tells, else the one the logs' channel count tells (24: the
// single board; 48 fits two boards, so then `board` is needed). A stream with nothing to read yet
// is waited for until `stop_fd` (-1: none) becomes readable. Throws compare::InputError.
// `run_changed`, when given, runs the changed side's image in place of a plain run (as --inject
// does), and the changed side must then be an image.
using RunImage = std::function<std::unique_ptr<compare::FrameSource>(const std::string& path,
                                                                     const sim::BoardProfile& board)>;
Sides open_sides(const std::string& reference, const std::string& changed,
                 std::optional<sim::BoardKind> board, const sim::Limits& limits, int stop_fd = -1,
                 const RunImage& run_changed = {});

}  // namespace diff
