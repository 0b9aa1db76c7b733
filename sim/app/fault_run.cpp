#include "fault_run.h"

#include <cstdio>
#include <utility>

#include "compare/compare_run.h"

namespace boardsim {

FaultRun::FaultRun(sim::Simulator& simulator, std::vector<inject::Fault> faults,
                   const std::string& image_path, const sim::Limits& limits,
                   std::function<bool()> stop_requested)
    : simulator_(simulator),
      injector_(simulator, std::move(faults)),
      fault_free_(compare::open_reference(image_path, simulator.board(), limits)),
      stop_requested_(std::move(stop_requested)),
      verdict_builder_(simulator.board(), [this] { return fault_free_->next(stop_requested_); }) {
  injector_.on_applied([this](const inject::Applied& a) {
    const inject::Fault& f = injector_.faults()[a.fault];
    notes_.push_back(f.text);
    verdict_builder_.applied(a, f.kind, f.drivers_keep);
  });
  simulator.add_frame_listener([this](const sim::FrameRecord& f) { verdict_builder_.frame(f); });
}

void FaultRun::finish() {
  injector_.finish(simulator_.cycles());
  verdict_ = verdict_builder_.finish(simulator_.seconds(), simulator_.fault());
}

std::vector<double> FaultRun::moments() const {
  std::vector<double> at;
  for (const inject::Applied& a : injector_.applied()) at.push_back(a.seconds);
  return at;
}

std::vector<html::ShowFault> FaultRun::show_faults() const {
  std::vector<html::ShowFault> marks;
  for (const inject::Applied& a : injector_.applied())
    marks.push_back({injector_.faults()[a.fault].text, a.seconds});
  return marks;
}

void FaultRun::print(std::ostream& out) const {
  const std::vector<inject::Fault>& faults = injector_.faults();
  for (std::size_t i = 0; i < faults.size(); ++i) {
    out << "injected: " << faults[i].text;
    bool reached = false;
    for (const inject::Applied& a : injector_.applied()) {
      if (a.fault != i) continue;
      reached = true;
      char line[160];
      std::snprintf(line, sizeof line, " at %.6f s (cycle %llu), before frame %llu", a.seconds,
                    static_cast<unsigned long long>(a.cycle), static_cast<unsigned long long>(a.frame));
      out << line;
      if (a.end_seconds) {
        std::snprintf(line, sizeof line, ", until %.6f s (cycle %llu)", *a.end_seconds,
                      static_cast<unsigned long long>(*a.end_cycle));
        out << line;
      }
    }
    out << (reached ? "\n" : " not reached: the run ended first\n");
  }
  if (verdict_) inject::print_verdict(out, *verdict_, simulator_.board());
}

std::string FaultRun::unreached_error() const {
  const std::vector<std::size_t> left = injector_.unreached();
  if (left.empty()) return {};
  char end[96];
  std::snprintf(end, sizeof end, "%.6f s, frame %llu", simulator_.seconds(),
                static_cast<unsigned long long>(simulator_.frames().total()));
  return "--inject " + injector_.faults()[left.front()].text + ": the run ended before it (at " + end + ")";
}

}  // namespace boardsim
