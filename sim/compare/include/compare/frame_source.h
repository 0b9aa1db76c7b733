#pragma once
// Where the reference frames of a comparison come from: a frame log or another image's run.
#include <functional>
#include <optional>
#include <string>

#include "frame_log/input_error.h"
#include "sim/run/run_records.h"

namespace compare {

// A reference that cannot be read or does not fit the run; the message is one line that names the
// file (and the line, for a log) and what is wrong.
using InputError = frame_log::InputError;

// A reference image whose run latches no frame and cannot reach its limits: the message is one
// line naming the file and the board's link lines.
struct ReferenceStalled {
  std::string message;
};

// Something that runs with an image's simulator, as --inject's faults do: made before the run
// starts, told on the run's own thread when the run has ended, destroyed before the simulator.
class RunAttachment {
 public:
  virtual ~RunAttachment() = default;
  virtual void finish() = 0;
  // The link may go quiet for good without the firmware being at fault (a stuck latch line): a
  // run with no time limit is then not stalled.
  virtual bool link_may_stay_quiet() const { return false; }
};

class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The next reference frame, or nothing once the reference has ended or was stopped while it was
  // awaited: a reference that runs polls `stop_requested` as it runs, a log read from a stream
  // waits on the stop descriptor it was opened with. stopped() then says so. Throws InputError, or
  // ReferenceStalled.
  virtual std::optional<sim::FrameRecord> next(const std::function<bool()>& stop_requested) = 0;
  virtual bool stopped() const { return false; }
  // A reference that runs ended at its time limit, not at an end of its own (a log never does).
  virtual bool reached_time_limit() const { return false; }
  // Where the frame last returned by next() stands, for messages: "FILE:LINE" for a log.
  virtual std::string here() const = 0;
  // Why next() returned nothing, with where: "FILE:LINE: the reference ends here".
  virtual std::string end() const = 0;
};

}  // namespace compare
