#pragma once
// The verdict of a faulted run against the fault-free run of the same image, frame by frame: what
// each LED shows after every frame (its grayscale values and, on boards with dot correction, its
// dot-correction values) against what it shows in the fault-free run. A frame of the run is held
// against the fault-free frame the firmware was sending (so a frame the fault kept from latching
// leaves the LEDs showing the one before while the fault-free run moves on), and each LED's wrong
// time is measured between the frames of either run. After a brown-out the show starts again, so
// the run from then on is held against the fault-free run from its start, shifted to the reset.
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "inject/injector.h"
#include "sim/board/board_profile.h"
#include "sim/run/run_records.h"

namespace inject {

struct LedWrong {
  int led;
  std::uint64_t frames;  // frames of the run after which it showed wrong
  double seconds;        // how long it showed wrong
};

struct Verdict {
  enum class Outcome {
    kUnchanged,       // no LED ever showed other than without the fault
    kRecovers,        // wrong for a while, then right to the end of the run
    kStaysWrong,      // still wrong when the run ended
    kFirmwareFaults,  // the firmware faulted
  };
  Outcome outcome = Outcome::kUnchanged;
  std::string firmware_fault;  // its cause, with kFirmwareFaults
  std::uint64_t fault_frame = 0;   // the next frame to latch at the first fault
  double fault_seconds = 0;
  std::optional<std::uint64_t> first_wrong;   // the first frame after which an LED was wrong
  std::optional<std::uint64_t> recovered_at;  // the frame from which all are right again
  double recovered_seconds = 0;
  std::vector<LedWrong> leds;  // the LEDs that were wrong, in LED order
  // The frames from which the show starts again after a brown-out (held against the fault-free
  // run from its start).
  std::vector<std::uint64_t> restarts;
  // The fault-free run ended before the faulted one: frames from this one on are not compared.
  std::optional<std::uint64_t> compared_until;
};

class VerdictBuilder {
 public:
  // `next_reference` returns the fault-free run's frames in order, nothing at its end;
  // `firmware_frame`, during a latch, the number of the frame the firmware sends
  // (Injector::firmware_frames; none: the run's own frame index).
  VerdictBuilder(const sim::BoardProfile& board,
                 std::function<std::optional<sim::FrameRecord>()> next_reference,
                 std::function<std::uint64_t()> firmware_frame = {});

  // A fault took effect (Injector::on_applied); `kind` its kind, `drivers_keep` for a brown-out.
  void applied(const Applied& a, Kind kind, bool drivers_keep);
  // Each frame of the faulted run, as it latches.
  void frame(const sim::FrameRecord& f);
  // At the run's end, at `end_seconds`; `fault`: the firmware's, if it faulted.
  Verdict finish(double end_seconds, const std::optional<sim::Fault>& fault);

 private:
  struct Shown {
    std::vector<int> grayscale, dot_correction;
  };
  const sim::FrameRecord* reference(std::uint64_t index);
  // What shows from `seconds` on changed: the time until then goes to the LEDs that were wrong.
  void advance(double seconds);
  std::vector<bool> wrong_leds() const;
  // The fault-free frames from next_ up to (not including) firmware frame `to` that latch by
  // `until`: what they show, held against the run's LEDs as they stand.
  void catch_up(std::uint64_t to, double until, std::uint64_t next_run_frame);
  // After what shows changed: whether an LED is wrong now, and what that makes of the verdict
  // (`frame`: the run's frame from which it holds).
  void judge(std::uint64_t frame, double seconds);

  const sim::BoardProfile& board_;
  std::function<std::optional<sim::FrameRecord>()> next_reference_;
  std::function<std::uint64_t()> firmware_frame_;
  std::uint64_t next_ = 0;    // the firmware frame whose fault-free frame is to show next
  double shift_s_ = 0;        // fault-free time + this: the run's time (the last brown-out's)
  std::vector<sim::FrameRecord> reference_;  // the fault-free frames read so far
  bool reference_ended_ = false;
  std::uint64_t offset_ = 0;  // firmware frame i is fault-free frame i - offset_
  bool faulted_ = false;      // a fault took effect
  Shown run_, fault_free_;
  double since_ = 0;  // what shows now has shown since then
  std::vector<std::uint64_t> wrong_frames_;
  std::vector<double> wrong_seconds_;
  std::optional<std::uint64_t> last_frame_;
  bool wrong_now_ = false;
  Verdict verdict_;
};

// "recovers at frame 12: 1 frame and 0.0046 s after the fault" and the LEDs, a line each, for the
// summary; `indent` before each line.
void print_verdict(std::ostream& out, const Verdict& v, const sim::BoardProfile& board);

}  // namespace inject
