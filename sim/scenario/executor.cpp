/*
 * Plays a scenario's steps in order against one simulator and reports the first that fails. run()
 * sends each step to the perform overload for its action, and those that need simulated time to
 * pass get it mainly through advance(), which applies the file's time limit and records an
 * interruption. Frames are collected as they latch, so that LED and golden checks can look back at
 * them. The simulator is never reset between steps: each starts where the last one stopped. Empty
 * text stands for success, but also comes back from some interrupted steps, so interrupted_ has to
 * be looked at before a result is believed.
 */
#include "scenario/executor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>

#include "compare/compare_run.h"
#include "compare/comparison.h"
#include "compare/difference_report.h"
#include "inject/session.h"
#include "sim/run/stack_paint.h"

namespace scenario {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string fixed(double v, int digits = 6) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

// Ten significant digits without trailing zeros, for values to be shown briefly: 2.5 gives "2.5",
// where fixed gives "2.500000".
std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// Both bounds are absolute, counted from the start of the run and not from the current point:
// callers pass a total number of frames and a simulated time. No frame count means that time alone
// bounds the run.
sim::Limits bound(std::optional<std::uint64_t> frames, double seconds) {
  sim::Limits limits;
  limits.frames = frames;
  limits.seconds = seconds;
  return limits;
}

// led_mismatch indexes this with the same number that it casts to sim::Colour, so the order here
// must follow that enum.
constexpr const char* kColourNames[] = {"red", "green", "blue"};

// The difference block of the compare engine, as one line: its lines trimmed, joined by "; ".
std::string one_line(const std::string& block) {
  std::string out, line;
  std::istringstream in(block);
  while (std::getline(in, line)) {
    std::string squeezed;
    // A space is kept only after a character that is not one, which drops the indent and narrows
    // gaps; at most one trailing space is then left to pop. "  a   b " becomes "a b".
    for (const char c : line)
      if (!(c == ' ' && (squeezed.empty() || squeezed.back() == ' '))) squeezed += c;
    while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
    if (!squeezed.empty()) out += (out.empty() ? "" : "; ") + squeezed;
  }
  return out;
}

}  // namespace

struct Executor::Outcome {
  // Implicit: a step returns its failure's text, or {} when it holds.
  Outcome(std::string why = {}, std::optional<std::uint64_t> about = std::nullopt)
      : failed(std::move(why)), frame(about) {}
  std::string failed;                  // empty: the step holds
  std::optional<std::uint64_t> frame;  // the frame the failure is about, when it is one
};

// The frame count is one more than the index of the last frame latched, so a count of 12 reads
// "frame 11". Zero has its own text, as there is no frame to name.
std::string failure_line(const std::string& path, const Failure& f) {
  const std::string frame =
      f.frames == 0 ? "no frame yet" : "frame " + std::to_string(f.frames - 1);
  return path + ":" + std::to_string(f.where.line) + ": " + f.step + ": failed at " +
         fixed(f.seconds) + " s (" + frame + ", effect " + f.effect + "): " + f.detail;
}

Executor::Executor(const ScenarioFile& file, const sim::ElfImage& image)
    : file_(file), simulator_(image, file.board), calls_(main_calls(image)) {
  // The listener holds this object's address and is in place before anything runs, so a frame's
  // position in frames_ serves as its index in later look-ups.
  simulator_.add_frame_listener([this](const sim::FrameRecord& f) { frames_.push_back(f); });
}

Executor::~Executor() = default;

Verdict Executor::run(const Scenario& scenario, const std::function<bool()>& stop_requested) {
  stop_requested_ = stop_requested;
  if (!scenario.inject.empty()) {
    // The specs were checked as the file was read.
    sim::Limits limits;
    limits.seconds = file_.seconds;
    // The reference for injected faults is opened from the same image and board, under the file's
    // time limit. The session draws its frames through the callback, which passes on the stop
    // request, so that a stop also reaches the reference run.
    fault_free_ = compare::open_reference(file_.image, simulator_.board(), limits);
    faults_ = std::make_unique<inject::Session>(simulator_, scenario.inject, limits, [this] {
      return fault_free_->next([this] { return stop_requested_ && stop_requested_(); });
    });
  }
  Verdict verdict;
  for (const Step& step : scenario.steps) {
    const Outcome outcome = std::visit([this](const auto& a) { return perform(a); }, step.action);
    // Checked before the outcome because a step cut short may return either empty text or a
    // failure such as "did not reach". Neither is a verdict on the firmware, so the step counts as
    // neither passed nor failed.
    if (interrupted_) {
      verdict.stopped = true;
      break;
    }
    if (!outcome.failed.empty()) {
      verdict.failure = Failure{step.where,
                                step.text,
                                simulator_.seconds(),
                                simulator_.cycles(),
                                simulator_.frames().total(),
                                simulator_.show().effect(),
                                outcome.failed,
                                outcome.frame};
      break;
    }
    ++verdict.steps_passed;
  }
  verdict.seconds = simulator_.seconds();
  return verdict;
}

// Runs the simulator up to the given bounds and never past the file's own limit: with a file limit
// of 10 s, a request for 12 s stops at 10. A simulator that has already faulted or idled is not
// run again but reports that ending anew, so later steps see the same reason. An interruption is
// also kept in interrupted_, for callers that drop the returned stop.
sim::Stop Executor::advance(sim::Limits limits) {
  const double cap = std::min(limits.seconds.value_or(kInfinity), file_.seconds);
  limits.seconds = cap;
  if (simulator_.fault() || simulator_.idle_reason())
    return simulator_.fault() ? sim::Stop::kFault : sim::Stop::kIdle;
  const sim::Stop stop =
      simulator_.run(limits, [this] { return stop_requested_ && stop_requested_(); });
  if (stop == sim::Stop::kInterrupted) interrupted_ = true;
  return stop;
}

// Turns a step's relative bound into an absolute time. At 3 s, a bound of 2 s gives 5, or 4 if the
// file's limit is 4 s; without a bound the file's limit is the deadline.
double Executor::deadline(const std::optional<double>& within) const {
  const double from_now = within ? simulator_.seconds() + *within : kInfinity;
  return std::min(from_now, file_.seconds);
}

std::string Executor::bound_text(double deadline) const {
  // deadline() returns exactly the file's limit when that is the tighter bound, so this comparison
  // tells which of the two to name.
  if (deadline >= file_.seconds) return "the file's limit of " + number(file_.seconds) + " s";
  return "its bound, " + fixed(deadline) + " s";
}

// Ends a sentence begun by the caller, such as "blink did not start": either with the bound that
// ran out or with the fault or idling that stopped the run.
std::string Executor::settled(sim::Stop stop, double until) const {
  return stop == sim::Stop::kBound ? " by " + bound_text(until) : ": " + ended_text();
}

// Empty while the image neither faulted nor idles, which ExpectLed uses to tell a run that ended
// from one that ran out of time. A fault is named before idling.
std::string Executor::ended_text() const {
  if (const auto& f = simulator_.fault()) {
    char pc[16];
    std::snprintf(pc, sizeof pc, "0x%08x", f->pc);
    return "firmware fault: " + f->cause + " at PC " + pc + " (" + f->where + ")";
  }
  if (const auto& idle = simulator_.idle_reason()) return "the image " + idle->text();
  return {};
}

// Searches backwards for the frame that sets the LEDs at that point, passing over other kinds. An
// index beyond the end starts at the newest frame, which is why callers pass frames_.size() for
// "now": with 3 frames, index 3 looks at 2, 1, 0. The pointer leads into frames_, which grows as
// the simulator runs, so it must be used before the next advance().
const sim::FrameRecord* Executor::grayscale_at_or_before(std::uint64_t index) const {
  for (std::size_t i = std::min<std::size_t>(index + 1, frames_.size()); i-- > 0;)
    if (frames_[i].kind == chain::FrameKind::kGrayscale) return &frames_[i];
  return nullptr;
}

std::string Executor::led_mismatch(const LedCheck& check, const sim::FrameRecord* frame) const {
  std::string expected, actual;
  bool holds = true;
  // Colours the check leaves out are skipped, while those it names are all listed in the message,
  // including any that hold. With no frame yet, values count as 0, so an LED expected to be dark
  // passes before the first latch.
  for (int k = 0; k < 3; ++k) {
    const auto& c = check.colour[static_cast<std::size_t>(k)];
    if (!c) continue;
    const int channel = simulator_.board().channel(check.led, static_cast<sim::Colour>(k));
    const int value = frame ? frame->values[static_cast<std::size_t>(channel)] : 0;
    holds = holds && c->holds(value);
    expected += std::string(expected.empty() ? "" : ", ") + kColourNames[k] + " " + c->text;
    actual +=
        std::string(actual.empty() ? "" : ", ") + kColourNames[k] + " " + std::to_string(value);
  }
  if (holds) return {};
  return "LED " + std::to_string(check.led) + " expected " + expected + ", got " + actual +
         (frame ? " (frame " + std::to_string(frame->index) + ", latched " + fixed(frame->time_s) +
                      " s in " + frame->effect + ")"
                : " (no grayscale frame latched yet)");
}

Executor::Outcome Executor::perform(const RunTo& r) {
  const double until = deadline(r.within);
  switch (r.target) {
    case RunTo::Target::kTime: {
      // Being exactly at the wanted time is fine; only a run that has gone beyond it fails, since
      // time cannot be turned back.
      if (simulator_.seconds() > r.seconds)
        return {"the run is at " + fixed(simulator_.seconds()) + " s already, past " +
                number(r.seconds) + " s"};
      const sim::Stop stop = advance(bound(std::nullopt, std::min(r.seconds, until)));
      if (stop == sim::Stop::kIdle) return {};  // the show holds its last frame from here on
      if (stop == sim::Stop::kFault) return {ended_text()};
      if (simulator_.seconds() < r.seconds)
        return {"did not reach " + number(r.seconds) + " s: " + bound_text(until)};
      return {};
    }
    case RunTo::Target::kFrame: {
      if (simulator_.frames().total() > r.frame)
        return {"frame " + std::to_string(r.frame) + " has latched already (" +
                std::to_string(simulator_.frames().total()) + " frames so far)"};
      // Frame indices start at 0, so frame 4 has latched once the total is 5.
      const sim::Stop stop = advance(bound(r.frame + 1, until));
      // The count is looked at before the reason for stopping, so a frame that latched just before
      // a fault or idling still satisfies the step.
      if (simulator_.frames().total() > r.frame) return {};
      if (stop == sim::Stop::kIdle || stop == sim::Stop::kFault)
        return {"frame " + std::to_string(r.frame) + " never latched: " + ended_text()};
      return {"frame " + std::to_string(r.frame) + " did not latch by " + bound_text(until)};
    }
    case RunTo::Target::kEffect:
      if (std::string why = to_effect_start(r.effect, until); !why.empty()) return {why};
      return {};
    case RunTo::Target::kIdle: {
      const sim::Stop stop = advance(bound(std::nullopt, until));
      if (stop == sim::Stop::kIdle) return {};
      if (stop == sim::Stop::kFault) return {ended_text()};
      return {"the image did not idle by " + bound_text(until)};
    }
  }
  return {};
}

// Runs until the program counter is at the effect's first instruction and the show has opened its
// segment. Returns empty text on arrival, but also on an interruption, so callers must check
// interrupted_.
std::string Executor::to_effect_start(const std::string& effect, double until) {
  const MainCall* call = nullptr;
  for (const MainCall& c : calls_)
    if (c.effect == effect) call = &c;
  if (!call) return "the image has no effect " + effect;
  // Reaching the address is not enough: the show must also have an open segment of this name.
  // Register 15 is the program counter; its lowest bit is masked off before comparing.
  const auto arrived = [&] {
    return (simulator_.read_register(15) & ~1u) == call->target &&
           simulator_.show().effect() == effect && simulator_.show().segment_open();
  };
  if (arrived()) return {};
  // A breakpoint that was there before belongs to someone else and must outlive this call, so only
  // one added here is removed.
  const bool had = simulator_.has_breakpoint(call->target);
  if (!had) simulator_.add_breakpoint(call->target);
  std::string why;
  for (;;) {
    const sim::Stop stop = advance(bound(std::nullopt, until));
    if (stop == sim::Stop::kBreakpoint) {
      if (arrived()) break;
      continue;
    }
    if (stop == sim::Stop::kInterrupted) break;
    why = effect + " did not start" + settled(stop, until);
    break;
  }
  if (!had) simulator_.remove_breakpoint(call->target);
  return why;
}

Executor::Outcome Executor::perform(const WaitUntil& w) {
  const double until = deadline(w.within);
  for (;;) {
    // Judged before any time passes, so a condition that already holds ends the wait at once, and
    // one met right at the deadline still counts. After idling, the loop comes back here too,
    // which gives the last frame its chance.
    const std::string mismatch = led_mismatch(w.condition, grayscale_at_or_before(frames_.size()));
    if (mismatch.empty()) return {};
    // An image that idles latches nothing more: the wait ends there, before its bound.
    if (simulator_.idle_reason())
      return {"can never hold, " + ended_text() + " (before " + bound_text(until) +
              "): " + mismatch};
    if (simulator_.seconds() >= until)
      return {"did not hold by " + bound_text(until) + ": " + mismatch};
    // Goes on by one frame at a time; a longer run could pass over a colour shown for a single
    // frame.
    const sim::Stop stop = advance(bound(simulator_.frames().total() + 1, until));
    if (interrupted_) return {};
    if (stop == sim::Stop::kFault) return {ended_text()};
  }
}

Executor::Outcome Executor::perform(const ExpectLed& e) {
  if (e.at.frame) {
    if (simulator_.frames().total() <= *e.at.frame) {
      // No bound of its own: advance() brings the infinite time down to the file's limit.
      advance(bound(*e.at.frame + 1, kInfinity));
      if (interrupted_) return {};
      if (simulator_.frames().total() <= *e.at.frame)
        return {"frame " + std::to_string(*e.at.frame) + " never latched: " +
                (ended_text().empty() ? bound_text(file_.seconds) : ended_text())};
    }
    // The frame asked for may be of another kind; the LEDs then still show the latest grayscale
    // frame before it.
    return looked_at(e.check, grayscale_at_or_before(*e.at.frame));
  }
  if (e.at.seconds) {
    if (simulator_.seconds() < *e.at.seconds) {
      const sim::Stop stop = advance(bound(std::nullopt, *e.at.seconds));
      if (interrupted_) return {};
      if (stop == sim::Stop::kFault) return {ended_text()};
    }
    // Earlier steps may have run beyond the wanted time, so the frame is found by its latch time
    // and not taken from the end. With latches at 0.1, 0.2 and 0.3 s, a time of 0.25 s gives n = 2
    // and so frame 1. With n = 0 nothing had latched, and n - 1 would wrap around.
    std::size_t n = 0;
    while (n < frames_.size() && frames_[n].time_s <= *e.at.seconds) ++n;
    return looked_at(e.check, n == 0 ? nullptr : grayscale_at_or_before(n - 1));
  }
  return looked_at(e.check, grayscale_at_or_before(frames_.size()));
}

Executor::Outcome Executor::looked_at(const LedCheck& check, const sim::FrameRecord* frame) const {
  Outcome o{led_mismatch(check, frame), std::nullopt};
  if (!o.failed.empty() && frame) o.frame = frame->index;
  return o;
}

// Calls from main that send no frame (the board's set-up) are not effects of the show: they are
// passed over, once they have ended without one.
Executor::Outcome Executor::perform(const ExpectOrder& e) {
  const double until = deadline(e.within);
  const auto& segments = simulator_.show().segments();
  // An effect that is still running counts as the first candidate, while ended ones are past: with
  // 4 segments the check starts at index 3 if the last is open, else at 4.
  std::size_t checked = simulator_.show().segment_open() ? segments.size() - 1 : segments.size();
  // Several calls can share a target; the set adds each breakpoint once and remembers which ones
  // to take away again. Every way out of the loop below leads to that removal.
  std::set<std::uint32_t> added;
  for (const MainCall& c : calls_)
    if (!simulator_.has_breakpoint(c.target) && added.insert(c.target).second)
      simulator_.add_breakpoint(c.target);
  std::string why;
  std::size_t matched = 0;
  for (;;) {
    for (; checked < segments.size() && matched < e.effects.size(); ++checked) {
      const sim::EffectSegment& seg = segments[checked];
      const bool open = checked + 1 == segments.size() && simulator_.show().segment_open();
      if (seg.frames == 0 && open) break;  // not yet told whether it is an effect
      if (seg.frames == 0) continue;
      if (seg.effect != e.effects[matched]) {
        why = "effect " + std::to_string(matched + 1) + " of the order: expected " +
              e.effects[matched] + ", got " + seg.effect + " (started " + fixed(seg.start_s) +
              " s)";
        break;
      }
      ++matched;
    }
    if (!why.empty() || matched == e.effects.size()) break;
    // Stops at the next call or the next frame, whichever comes first: a call may open a segment,
    // and a frame shows that the open one is an effect.
    const sim::Stop stop = advance(bound(simulator_.frames().total() + 1, until));
    // A bound reached with time to spare was the frame bound, so the new frame is examined instead
    // of ending the step.
    if (stop == sim::Stop::kBreakpoint ||
        (stop == sim::Stop::kBound && simulator_.seconds() < until))
      continue;
    if (stop == sim::Stop::kInterrupted) break;
    why = e.effects[matched] + " (effect " + std::to_string(matched + 1) +
          " of the order) did not start" + settled(stop, until);
    break;
  }
  for (const std::uint32_t a : added) simulator_.remove_breakpoint(a);
  return {why};
}

Executor::Outcome Executor::perform(const ExpectEffect& e) {
  const double until = deadline(e.within);
  const auto& show = simulator_.show();
  // An effect already running is measured from its own start, including what ran before this step;
  // otherwise the run first goes to its next start.
  if (!(show.segment_open() && show.effect() == e.effect)) {
    if (std::string why = to_effect_start(e.effect, until); !why.empty() || interrupted_)
      return {why};
  }
  // The segment is open and the last one here. Its index is kept, as running on may add segments
  // behind it.
  const std::size_t index = show.segments().size() - 1;
  // The addresses where main goes on after its calls: stopping there catches the end of the effect
  // at the return itself, before main does anything else.
  std::set<std::uint32_t> returns, added;
  for (const MainCall& c : calls_) returns.insert(c.returns);
  for (const std::uint32_t a : returns)
    if (!simulator_.has_breakpoint(a) && simulator_.add_breakpoint(a)) added.insert(a);
  std::string why;
  for (;;) {
    if (!show.segment_open() || show.segments().size() > index + 1) break;
    const sim::Stop stop = advance(bound(std::nullopt, until));
    if (stop == sim::Stop::kInterrupted) break;
    if (stop == sim::Stop::kBreakpoint) {
      // Breakpoints set elsewhere can stop the run too; those do not end the effect.
      if (returns.count(simulator_.read_register(15) & ~1u)) break;
      continue;
    }
    why = e.effect + " did not end" + settled(stop, until);
    break;
  }
  for (const std::uint32_t a : added) simulator_.remove_breakpoint(a);
  if (!why.empty() || interrupted_) return {why};
  const sim::EffectSegment& seg = show.segments()[index];
  // At the return address the show may not have closed the segment yet. The current time then
  // serves as its end, since end_s counts only once it is closed.
  const bool closed = !show.segment_open() || show.segments().size() > index + 1;
  const double end = closed ? seg.end_s : simulator_.seconds();
  const double duration = end - seg.start_s;
  std::string failed;
  if (e.duration && !e.duration->holds(duration))
    failed = "duration expected " + e.duration->text + ", got " + fixed(duration) + " s";
  if (e.frames && !e.frames->holds(static_cast<double>(seg.frames)))
    failed += (failed.empty() ? "" : "; ") + std::string("frames expected ") + e.frames->text +
              ", got " + std::to_string(seg.frames);
  if (!failed.empty())
    failed = e.effect + " from " + fixed(seg.start_s) + " s to " + fixed(end) + " s: " + failed;
  return {failed};
}

Executor::Outcome Executor::perform(const ExpectLink& e) {
  std::string expected, actual;
  bool holds = true;
  for (int l = 0; l < chain::kLineCount; ++l) {
    const auto& want = e.level[static_cast<std::size_t>(l)];
    // This asks whether the step names the line at all; a line expected to be low has a value,
    // false, and is checked.
    if (!want) continue;
    const bool level = simulator_.pins().level(static_cast<chain::Line>(l));
    holds = holds && level == *want;
    const std::string name(sim::line_name(static_cast<chain::Line>(l)));
    expected += (expected.empty() ? "" : ", ") + name + " " + (*want ? "high" : "low");
    actual += (actual.empty() ? "" : ", ") + name + " " + (level ? "high" : "low");
  }
  if (holds) return {};
  return {"link lines expected " + expected + ", got " + actual};
}

Executor::Outcome Executor::perform(const ExpectNoFault&) {
  if (simulator_.fault()) return {ended_text()};
  return {};
}

Executor::Outcome Executor::perform(const ExpectRecovery& e) {
  // Relies on faults_, which run() creates only for a scenario with injected faults. Before any of
  // them has been applied there is nothing to recover from, so the step fails early.
  if (faults_->injector().applied().empty())
    return {"no fault has taken effect yet (" + faults_->injector().faults().front().text + ")"};
  faults_->finish();
  const inject::Verdict& v = *faults_->verdict();
  using Outcome = inject::Verdict::Outcome;
  // From here to the end of the method, Outcome means the injection verdict's enum and not this
  // class's step result.
  switch (v.outcome) {
    case Outcome::kFirmwareFaults: return {"the firmware faults: " + v.firmware_fault};
    case Outcome::kUnchanged:
      return {"the faults changed nothing: every LED shows as in the fault-free run"};
    case Outcome::kStaysWrong:
      return {"not recovered: LEDs wrong from frame " + std::to_string(*v.first_wrong) + " on"};
    case Outcome::kRecovers: break;
  }
  // Counted from the frame of the fault: a fault at frame 40 with recovery at 43 gives 3 frames.
  // The values read here belong to a recovery; the other outcomes have returned above.
  const std::uint64_t frames = *v.recovered_at - v.fault_frame;
  const double seconds = v.recovered_seconds - v.fault_seconds;
  // A bound that was not given counts as met, so without either one a recovery after any time
  // passes.
  if ((!e.frames || e.frames->holds(static_cast<double>(frames))) && (!e.seconds || e.seconds->holds(seconds)))
    return {};
  std::string expected;
  if (e.frames) expected = "frames " + e.frames->text;
  if (e.seconds) expected += (expected.empty() ? "" : ", ") + ("seconds " + e.seconds->text);
  return {"recovered at frame " + std::to_string(*v.recovered_at) + ", " + std::to_string(frames) +
              (frames == 1 ? " frame" : " frames") + " and " + fixed(seconds) +
              " s after the fault; expected " + expected,
          *v.recovered_at};
}

Executor::Outcome Executor::perform(const ExpectStack& e) {
  const sim::StackUse use = simulator_.stack().use();
  // The limit itself is allowed: 512 bytes used pass "at most 512".
  if (use.used() <= e.at_most) return {};
  return {"stack use expected at most " + std::to_string(e.at_most) + " bytes, got " +
          std::to_string(use.used()) + " of " + std::to_string(use.size())};
}

Executor::Outcome Executor::perform(const ExpectIdle& e) {
  if (simulator_.idle_reason()) return {};
  // Without a bound the step judges only the present state and lets no time pass; with one, the
  // image may run on until it idles.
  if (e.within) {
    const double until = deadline(e.within);
    const sim::Stop stop = advance(bound(std::nullopt, until));
    if (stop == sim::Stop::kIdle) return {};
    if (stop == sim::Stop::kFault) return {ended_text()};
    if (interrupted_) return {};
    return {"the image did not idle by " + bound_text(until)};
  }
  return {"the image does not idle: it runs in " + simulator_.show().effect()};
}

Executor::Outcome Executor::perform(const ExpectGolden& e) {
  // The two kinds of error caught below become this step's failure text instead of leaving run(),
  // so the report still names the step.
  try {
    sim::Limits limits;
    // The reference is limited to as many frames as the run has latched so far, so a log that goes
    // on for longer is no difference by itself.
    limits.frames = frames_.size();
    const std::unique_ptr<compare::FrameSource> reference =
        compare::open_reference(e.log, simulator_.board(), limits);
    compare::Comparison comparison(*reference, {e.timing, e.tolerance});
    std::optional<compare::Difference> difference;
    for (const sim::FrameRecord& f : frames_)
      if ((difference = comparison.compare(f))) break;
    // Only an image that idles has sent its last frame, so the comparison is closed with the
    // reason then; before that, agreement so far is enough.
    if (!difference && simulator_.idle_reason()) difference = comparison.finish(ended_text());
    if (!difference) return {};
    std::ostringstream block;
    compare::print_difference(block, *difference, simulator_.board(), e.log,
                              simulator_.time().mclk_hz());
    return {one_line(block.str()), difference->run.index};
  } catch (const compare::InputError& error) {
    return {error.message};
  } catch (const compare::ReferenceStalled& error) {
    return {error.message};
  }
}

Executor::Outcome Executor::perform(const ExpectPace& e) {
  std::string failed;
  // Costs are indexed by bit value, then 0 for instructions and 1 for cycles. Mismatches are
  // gathered over all four combinations, so one failure reports them together.
  for (const int bit : {1, 0}) {
    const sim::LinkCost::BitCost& cost = simulator_.link_cost().cost(bit == 1);
    for (const int k : {0, 1}) {
      const auto& c = e.cost[static_cast<std::size_t>(bit)][static_cast<std::size_t>(k)];
      if (!c) continue;
      const std::optional<std::uint64_t> usual =
          k == 0 ? cost.usual_instructions() : cost.usual_cycles();
      const std::string what = std::to_string(bit) + "-bit " + (k == 0 ? "instructions" : "cycles");
      // A cost that was asked for but not yet observed fails the step; passing would claim a pace
      // that was never measured.
      if (!usual) {
        failed += (failed.empty() ? "" : "; ") + what + ": no bit shifted yet";
        continue;
      }
      if (!c->holds(static_cast<double>(*usual)))
        failed += (failed.empty() ? "" : "; ") + what + " expected " + c->text + ", got " +
                  std::to_string(*usual);
    }
  }
  if (failed.empty()) return {};
  return {"link pace (most common, edge to edge): " + failed};
}

}  // namespace scenario
