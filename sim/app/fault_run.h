#pragma once
// --inject on a run: an inject::Session judged against the fault-free run of the same image, run
// alongside in a second simulator (as --compare runs a reference image). At the end the whole show
// is compared with the fault-free run too (diff::ShowDiff), so that the verdict also names the
// effects the faults changed and how.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "compare/frame_source.h"
#include "diff/injected_faults.h"
#include "diff/show_diff.h"
#include "inject/session.h"
#include "sim/simulator.h"

namespace boardsim {

class FaultRun {
 public:
  // Before the run. `image_path` is the image `simulator` runs, run again without the faults
  // within `limits`; `stop_requested` stops that run too. `whole_show`: keep both runs' frames for
  // the whole-show comparison at finish(). Throws inject::SpecError, compare::InputError.
  FaultRun(sim::Simulator& simulator, const std::vector<std::string>& specs, const std::string& image_path,
           const sim::Limits& limits, std::function<bool()> stop_requested, bool whole_show = true);

  inject::Session& session() { return session_; }
  const inject::Session& session() const { return session_; }

  // At the run's end, before its outputs are completed: the session's verdict, and with
  // `whole_show` the fault-free run read to its end and compared effect by effect. Throws
  // compare::InputError.
  void finish();
  // The session's lines (the faults, the verdict), then a line per effect the faults changed.
  void print(std::ostream& out) const;
  // The whole-show comparison, after finish() with `whole_show` (none when it was stopped).
  const std::optional<diff::Result>& whole_show() const { return show_; }

 private:
  sim::Simulator& simulator_;
  sim::Limits limits_;
  std::unique_ptr<compare::FrameSource> fault_free_;
  std::function<bool()> stop_requested_;
  bool keep_frames_;
  std::vector<sim::FrameRecord> fault_free_frames_;  // as the verdict has read them
  std::vector<sim::FrameRecord> faulted_frames_;
  std::optional<diff::Result> show_;
  inject::Session session_;
};

// A run on its own thread (compare::open_image_run) with faults: its FaultRun, judged against the
// image's fault-free run, without the whole-show comparison (a diff makes its own). What it found
// is written into `told` as the run ends, on the run's thread: read it once the source that runs
// it is gone.
struct FaultsTold {
  std::string summary;    // FaultRun::print
  std::string unreached;  // inject::Session::unreached_error
  diff::InjectedFaults faults;  // the same, for the diff's JSON and page
};

class FaultAttachment : public compare::RunAttachment {
 public:
  FaultAttachment(sim::Simulator& simulator, const std::vector<std::string>& specs,
                  const std::string& image_path, const sim::Limits& limits,
                  std::function<bool()> stop_requested, FaultsTold& told);
  void finish() override;
  bool link_may_stay_quiet() const override { return !limits_.frames; }

 private:
  sim::Limits limits_;
  FaultRun run_;
  FaultsTold& told_;
};

}  // namespace boardsim
