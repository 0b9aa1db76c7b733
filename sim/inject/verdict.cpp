/*
 * Keeps two pictures of the LEDs, run_ for the faulted run and fault_free_ for the reference, and
 * steps both through time to find where they differ. Frames and faults must arrive in time order.
 * Either one first lets catch_up show the fault-free frames that are due, then has advance charge
 * the time passed to the LEDs that were wrong; once a picture has changed, judge updates the
 * verdict. finish runs the reference on to the end of the run and picks the outcome.
 */
#include "inject/verdict.h"

#include <iomanip>
#include <sstream>
#include <utility>

namespace inject {
namespace {

std::string seconds_text(double s) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(6) << s << " s";
  return out.str();
}

std::string frames_text(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " frame" : " frames"); }

}  // namespace

VerdictBuilder::VerdictBuilder(const sim::BoardProfile& board,
                               std::function<std::optional<sim::FrameRecord>()> next_reference,
                               std::function<std::uint64_t()> firmware_frame)
    : board_(board),
      next_reference_(std::move(next_reference)),
      firmware_frame_(std::move(firmware_frame)),
      wrong_frames_(static_cast<std::size_t>(board.leds), 0),
      wrong_seconds_(static_cast<std::size_t>(board.leds), 0.0) {
  const std::size_t channels =
      static_cast<std::size_t>(board.channels_per_driver()) * static_cast<std::size_t>(board.drivers);
  run_.grayscale.assign(channels, 0);
  // Left empty on other boards, which wrong_leds takes as nothing to compare.
  if (board.driver == chain::DriverKind::kSixteenChannel) run_.dot_correction.assign(channels, 0);
  fault_free_ = run_;
}

// Reads only as far as asked and keeps what it read, since a brown-out goes back to index 0 and
// the source hands its frames out once, in order. The pointer holds until the next call, which may
// grow the vector.
const sim::FrameRecord* VerdictBuilder::reference(std::uint64_t index) {
  while (!reference_ended_ && reference_.size() <= index) {
    std::optional<sim::FrameRecord> f = next_reference_();
    if (!f) {
      reference_ended_ = true;
      break;
    }
    reference_.push_back(std::move(*f));
  }
  return index < reference_.size() ? &reference_[index] : nullptr;
}

std::vector<bool> VerdictBuilder::wrong_leds() const {
  std::vector<bool> wrong(static_cast<std::size_t>(board_.leds), false);
  for (int led = 0; led < board_.leds; ++led)
    for (sim::Colour c : {sim::Colour::kRed, sim::Colour::kGreen, sim::Colour::kBlue}) {
      const auto ch = static_cast<std::size_t>(board_.channel(led, c));
      if (run_.grayscale[ch] != fault_free_.grayscale[ch] ||
          (!run_.dot_correction.empty() && run_.dot_correction[ch] != fault_free_.dot_correction[ch]))
        wrong[static_cast<std::size_t>(led)] = true;
    }
  return wrong;
}

// Has to run before either picture changes, as it charges the interval by what showed until now:
// wrong since 1.000 s and called at 1.005 s, an LED gains 0.005 s.
void VerdictBuilder::advance(double seconds) {
  if (wrong_now_ && !verdict_.compared_until) {
    const std::vector<bool> wrong = wrong_leds();
    for (std::size_t led = 0; led < wrong.size(); ++led)
      if (wrong[led]) wrong_seconds_[led] += seconds - since_;
  }
  since_ = seconds;
}

void VerdictBuilder::judge(std::uint64_t frame, double seconds) {
  const bool was_wrong = wrong_now_;
  const std::vector<bool> wrong = wrong_leds();
  wrong_now_ = std::find(wrong.begin(), wrong.end(), true) != wrong.end();
  if (wrong_now_) {
    // A relapse clears the recovery, so the last one stands: wrong at 12, right at 13, wrong at 20
    // and right at 21 leaves first_wrong at 12 and recovered_at at 21.
    if (!verdict_.first_wrong) verdict_.first_wrong = frame;
    verdict_.recovered_at.reset();
  } else if (was_wrong) {
    verdict_.recovered_at = frame;
    verdict_.recovered_seconds = seconds;
  }
}

void VerdictBuilder::catch_up(std::uint64_t to, double until, std::uint64_t next_run_frame) {
  for (; next_ < to; ++next_) {
    const sim::FrameRecord* ref = reference(next_ - offset_);
    // A frame not yet due leaves next_ where it is, so a later call can take it up again.
    if (!ref || ref->time_s + shift_s_ > until) return;
    advance(ref->time_s + shift_s_);
    (ref->kind == chain::FrameKind::kGrayscale ? fault_free_.grayscale : fault_free_.dot_correction) = ref->values;
    judge(next_run_frame, ref->time_s + shift_s_);
  }
}

void VerdictBuilder::applied(const Applied& a, Kind kind, bool drivers_keep) {
  if (verdict_.compared_until) return;
  const std::uint64_t firmware = firmware_frame_ ? firmware_frame_() : a.frame;
  catch_up(firmware, a.seconds, a.frame);
  advance(a.seconds);
  // Only the first fault sets the point from which print_verdict counts the recovery.
  if (!faulted_) {
    faulted_ = true;
    verdict_.fault_frame = a.frame;
    verdict_.fault_seconds = a.seconds;
  }
  if (kind != Kind::kBrownOut) return;
  // The show starts again: from here on it is held against the fault-free run from its start,
  // whose LEDs are then dark.
  offset_ = next_ = firmware;
  // With a reset at 0.5 s and firmware frame 40, frame 42 is held against fault-free frame 2, and
  // a time of 0.02 s in that run becomes 0.52 s.
  shift_s_ = a.seconds;
  verdict_.restarts.push_back(a.frame);
  for (auto* v : {&fault_free_.grayscale, &fault_free_.dot_correction}) std::fill(v->begin(), v->end(), 0);
  // Kept values are judged against a dark reference, so an LED still lit counts as wrong at once.
  if (!drivers_keep) run_ = fault_free_;
  judge(a.frame, a.seconds);
}

void VerdictBuilder::frame(const sim::FrameRecord& f) {
  last_frame_ = f.index;
  if (verdict_.compared_until) return;
  const std::uint64_t firmware = firmware_frame_ ? firmware_frame_() : f.index;
  catch_up(firmware, f.time_s, f.index);
  advance(f.time_s);
  (f.kind == chain::FrameKind::kGrayscale ? run_.grayscale : run_.dot_correction) = f.values;
  const sim::FrameRecord* ref = firmware >= offset_ ? reference(firmware - offset_) : nullptr;
  // With no fault-free frame to match, counting stops here, the wrong time being charged up to
  // this latch.
  if (!ref) {
    verdict_.compared_until = f.index;
    return;
  }
  // The matching fault-free frame shows at this latch, not at its own time, so latching a little
  // later than the reference costs no wrong time. One already shown is not shown again.
  if (firmware >= next_) {
    (ref->kind == chain::FrameKind::kGrayscale ? fault_free_.grayscale : fault_free_.dot_correction) = ref->values;
    next_ = firmware + 1;
  }
  judge(f.index, f.time_s);
  // Frames are counted here and time in advance, so an LED wrong only between latches has seconds
  // but no frames.
  if (wrong_now_) {
    const std::vector<bool> wrong = wrong_leds();
    for (std::size_t led = 0; led < wrong.size(); ++led)
      if (wrong[led]) ++wrong_frames_[led];
  }
}

// catch_up gets the largest number as its bound, so only the end time or the end of the reference
// stops it.
Verdict VerdictBuilder::finish(double end_seconds, const std::optional<sim::Fault>& fault) {
  // The fault-free frames the run never latched, up to its end.
  if (!verdict_.compared_until) catch_up(~std::uint64_t{0}, end_seconds, last_frame_ ? *last_frame_ + 1 : 0);
  advance(end_seconds);
  Verdict v = verdict_;
  for (int led = 0; led < board_.leds; ++led) {
    const auto i = static_cast<std::size_t>(led);
    if (wrong_frames_[i] > 0 || wrong_seconds_[i] > 0) v.leds.push_back({led, wrong_frames_[i], wrong_seconds_[i]});
  }
  // A firmware fault outranks what the LEDs did, though the LED list stays filled in.
  if (fault) {
    v.outcome = Verdict::Outcome::kFirmwareFaults;
    v.firmware_fault = fault->cause + " at " + fault->where;
  } else if (!v.first_wrong) {
    v.outcome = Verdict::Outcome::kUnchanged;
  } else if (v.recovered_at && !wrong_now_) {
    v.outcome = Verdict::Outcome::kRecovers;
  } else {
    v.outcome = Verdict::Outcome::kStaysWrong;
  }
  return v;
}

void print_verdict(std::ostream& out, const Verdict& v, const sim::BoardProfile& board) {
  out << "verdict: ";
  switch (v.outcome) {
    case Verdict::Outcome::kUnchanged:
      if (v.restarts.empty())
        out << "the show is unchanged: every LED shows as without the fault\n";
      else
        out << "no LED shows otherwise than the fault-free run, from its start after the brown-out\n";
      break;
    case Verdict::Outcome::kRecovers:
      out << "recovers at frame " << *v.recovered_at << ", ";
      // With the fault before frame 12, right again from 12 reads as the first after it, and from
      // 13 as 1 frame.
      if (*v.recovered_at == v.fault_frame)
        out << "the first after the fault, " << seconds_text(v.recovered_seconds - v.fault_seconds) << " after it\n";
      else
        out << frames_text(*v.recovered_at - v.fault_frame) << " and "
            << seconds_text(v.recovered_seconds - v.fault_seconds) << " after the fault\n";
      break;
    case Verdict::Outcome::kStaysWrong:
      out << "stays wrong from frame " << *v.first_wrong << " to the end of the run\n";
      break;
    case Verdict::Outcome::kFirmwareFaults:
      out << "the firmware faults: " << v.firmware_fault << "\n";
      break;
  }
  for (const std::uint64_t r : v.restarts)
    out << "  the show starts again at frame " << r << " (a brown-out); from there it is held against the "
        << "fault-free run from its start\n";
  // Neighbouring LEDs wrong alike share a line.
  for (std::size_t i = 0; i < v.leds.size();) {
    // LEDs 3, 4, 5 and 7 with equal figures print as 3-5 and 7. Comparing the seconds exactly
    // works because LEDs wrong together gained the same amounts in the same order.
    std::size_t j = i + 1;
    while (j < v.leds.size() && v.leds[j].led == v.leds[j - 1].led + 1 &&
           v.leds[j].frames == v.leds[i].frames && v.leds[j].seconds == v.leds[i].seconds)
      ++j;
    out << "  wrong: " << (j - i == 1 ? "LED " + std::to_string(v.leds[i].led)
                                      : "LEDs " + std::to_string(v.leds[i].led) + "-" +
                                            std::to_string(v.leds[j - 1].led))
        << " for " << seconds_text(v.leds[i].seconds) << ", over "
        << (v.leds[i].frames == 0 ? "no frame" : frames_text(v.leds[i].frames)) << "\n";
    i = j;
  }
  if (v.compared_until)
    out << "  compared up to frame " << *v.compared_until << ", where the fault-free run of "
        << board.name << " ends\n";
}

}  // namespace inject
