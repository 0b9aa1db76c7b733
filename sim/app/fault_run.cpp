/*
 * Judges a run with injected faults against the same image run without them. The session pulls
 * fault-free frames through a callback while the faulted simulator runs; for a whole-show
 * comparison both sides' frames are also stored. finish() closes the session first, then replays
 * the stored frames into the diff and reads the fault-free run on to its end. FaultAttachment
 * wraps this without the whole show and leaves its findings in the caller's FaultsTold.
 */
#include "fault_run.h"

#include <sstream>
#include <utility>

#include "app/display_name.h"
#include "compare/compare_run.h"
#include "diff/diff_report.h"
#include "sim/image/name_text.h"

namespace boardsim {
namespace {

// Frames kept from a run, then (for the fault-free run) the rest of its source.
class KeptFrames : public compare::FrameSource {
 public:
  // `kept` is held by reference and its records are moved out one by one, so it can be replayed
  // only once. `rest` may be null: the source then ends with the kept frames.
  KeptFrames(std::vector<sim::FrameRecord>& kept, compare::FrameSource* rest, std::string name,
             bool time_cut)
      : kept_(kept), rest_(rest), name_(std::move(name)), time_cut_(time_cut) {}
  std::optional<sim::FrameRecord> next(const std::function<bool()>& stop_requested) override {
    if (given_ < kept_.size()) {
      // Each frame is read once: its values go to the diff's file, not kept twice.
      ++given_;
      return std::move(kept_[given_ - 1]);
    }
    if (!rest_) return std::nullopt;
    std::optional<sim::FrameRecord> f = rest_->next(stop_requested);
    if (f) ++given_;
    return f;
  }
  bool stopped() const override { return rest_ && rest_->stopped(); }
  bool reached_time_limit() const override { return rest_ ? rest_->reached_time_limit() : time_cut_; }
  // given_ counts the frames handed out, kept and fresh alike, so after the third this names frame
  // 2.
  std::string here() const override { return name_ + " (frame " + std::to_string(given_ - 1) + ")"; }
  std::string end() const override {
    return rest_ ? rest_->end() : name_ + " ended after " + std::to_string(given_) + " frames";
  }

 private:
  std::vector<sim::FrameRecord>& kept_;
  compare::FrameSource* rest_;
  std::string name_;
  bool time_cut_;
  std::size_t given_ = 0;
};

}  // namespace

// session_ is declared last in the class and so built last, once the members its callback uses
// exist. The callback and the frame listener both capture `this`, so the object must stay at its
// address while the simulator can still latch frames.
FaultRun::FaultRun(sim::Simulator& simulator, const std::vector<std::string>& specs, const std::string& image_path,
                   const sim::Limits& limits, std::function<bool()> stop_requested, bool whole_show)
    : simulator_(simulator),
      limits_(limits),
      fault_free_(compare::open_reference(image_path, simulator.board(), limits)),
      stop_requested_(std::move(stop_requested)),
      keep_frames_(whole_show),
      session_(simulator, specs, limits, [this] {
        std::optional<sim::FrameRecord> f = fault_free_->next(stop_requested_);
        if (f && keep_frames_) fault_free_frames_.push_back(*f);
        return f;
      }) {
  if (keep_frames_)
    simulator.add_frame_listener([this](const sim::FrameRecord& f) { faulted_frames_.push_back(f); });
}

void FaultRun::finish() {
  // Any frame the session still takes from the fault-free run must be stored before the replay
  // below, which carries on from where that source stands.
  session_.finish();
  if (!keep_frames_) return;
  // A second finish() then returns before the comparison, whose frames are gone by that time.
  keep_frames_ = false;
  const diff::Options options{{}, limits_.frames, limits_.seconds};
  diff::ShowDiff show(simulator_.board(), options);
  KeptFrames fault_free(fault_free_frames_, fault_free_.get(), "the fault-free run", false);
  // The faulted run has no source left to ask, so the simulator tells whether time ran out.
  const bool time_cut = simulator_.limit_reached(limits_) == sim::Limit::kSeconds;
  KeptFrames faulted(faulted_frames_, nullptr, "the run", time_cut);
  diff::Result result = show.run(fault_free, faulted, stop_requested_);
  fault_free_frames_ = {};
  faulted_frames_ = {};
  // A comparison that was stopped covers only part of the show; show_ stays empty and print()
  // gives the session's lines alone.
  if (!result.stopped) show_ = std::move(result);
}

void FaultRun::print(std::ostream& out) const {
  session_.print(out);
  if (!show_) return;
  for (const diff::EffectDiff& e : show_->effects) {
    if (e.verdict == diff::Verdict::kEqual) continue;
    out << "  effect " << display_name(sim::valid_utf8(e.name)) << " (" << diff::verdict_name(e.verdict)
        << "): " << diff::effect_detail(e, simulator_.board()) << "\n";
  }
}

namespace {

// Each fault as written and where it first took effect; the summary's lines as they stand.
diff::InjectedFaults injected_faults(const inject::Injector& injector, const std::string& summary) {
  diff::InjectedFaults told;
  for (std::size_t i = 0; i < injector.faults().size(); ++i) {
    diff::InjectedFault& f = told.faults.emplace_back();
    f.fault = injector.faults()[i].text;
    for (const inject::Applied& a : injector.applied()) {
      if (a.fault != i) continue;
      f.seconds = a.seconds;
      f.cycle = a.cycle;
      f.frame = a.frame;
      f.released_s = a.end_seconds;
      // The first matching entry is enough: a fault listed twice in applied() is told by the
      // earlier one, and one not listed keeps its initial values.
      break;
    }
  }
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) told.summary.push_back(line);
  return told;
}

}  // namespace

FaultAttachment::FaultAttachment(sim::Simulator& simulator, const std::vector<std::string>& specs,
                                 const std::string& image_path, const sim::Limits& limits,
                                 std::function<bool()> stop_requested, FaultsTold& told)
    : limits_(limits),
      run_(simulator, specs, image_path, limits, std::move(stop_requested), false),
      told_(told) {}

void FaultAttachment::finish() {
  run_.finish();
  std::ostringstream summary;
  run_.print(summary);
  // Must be set before injected_faults() below, which splits this text into lines.
  told_.summary = summary.str();
  told_.unreached = run_.session().unreached_error();
  told_.faults = injected_faults(run_.session().injector(), told_.summary);
}

}  // namespace boardsim
