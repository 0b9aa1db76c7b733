/*
 * Ties the injector to the verdict builder for one run. The constructor reads the specs and hooks
 * both up: a fault that takes effect leaves a note and goes to the verdict builder, which also
 * gets each frame as it latches. After the run finish has to be called, since print shows a
 * verdict only once one is stored.
 */
#include "inject/session.h"

#include <cstdio>
#include <utility>

namespace inject {

Session::Session(sim::Simulator& simulator, const std::vector<std::string>& specs, const sim::Limits& limits,
                 FaultFree fault_free)
    : simulator_(simulator),
      injector_(simulator, read_faults(specs, simulator.image(), simulator.board(), limits)),
      verdict_builder_(simulator.board(), std::move(fault_free), [this] { return injector_.firmware_frames(); }) {
  injector_.on_applied([this](const Applied& a) {
    const Fault& f = injector_.faults()[a.fault];
    notes_.push_back(f.text);
    verdict_builder_.applied(a, f.kind, f.drivers_keep);
  });
  simulator.add_frame_listener([this](const sim::FrameRecord& f) { verdict_builder_.frame(f); });
}

void Session::finish() {
  injector_.finish(simulator_.cycles());
  verdict_ = verdict_builder_.finish(simulator_.seconds(), simulator_.fault());
}

std::vector<double> Session::moments() const {
  std::vector<double> at;
  for (const auto& mark : marks()) at.push_back(mark.second);
  return at;
}

std::vector<std::pair<std::string, double>> Session::marks() const {
  std::vector<std::pair<std::string, double>> marks;
  // Follows the order in which the faults took effect, with a release straight after its own
  // start, so times can step back: a line stuck from 0.1 s to 0.5 s and an edge fault at 0.3 s
  // give 0.1, 0.5, 0.3.
  for (const Applied& a : injector_.applied()) {
    marks.emplace_back(injector_.faults()[a.fault].text, a.seconds);
    if (a.end_seconds) marks.emplace_back(injector_.faults()[a.fault].text + " (released)", *a.end_seconds);
  }
  return marks;
}

void Session::print(std::ostream& out) const {
  const std::vector<Fault>& faults = injector_.faults();
  // Goes in the order of the specs, not of time.
  for (std::size_t i = 0; i < faults.size(); ++i) {
    out << "injected: " << faults[i].text;
    bool reached = false;
    for (const Applied& a : injector_.applied()) {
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
  if (verdict_) print_verdict(out, *verdict_, simulator_.board());
}

std::string Session::unreached_error() const {
  // The first in spec order is named, which need not be the earliest in time; the time and frame
  // given are where the simulator stands now.
  const std::vector<std::size_t> left = injector_.unreached();
  if (left.empty()) return {};
  char end[96];
  std::snprintf(end, sizeof end, "%.6f s, frame %llu", simulator_.seconds(),
                static_cast<unsigned long long>(simulator_.frames().total()));
  return "--inject " + injector_.faults()[left.front()].text + ": the run ended before it (at " + end + ")";
}

}  // namespace inject
