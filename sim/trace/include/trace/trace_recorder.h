#pragma once
// boardsim's --trace: one simulator's run while this lives, written as Chrome trace events. The
// show on simulated time: its effects, its frames (each from its latch to the next), and the
// link's bit work (each frame's shifting, from its first clock edge to its latch sequence); with a
// cycle profile, its calls too, laid end to end by their cycles.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "profile/run_profile.h"
#include "sim/simulator.h"
#include "trace/trace_events.h"

namespace trace {

class TraceRecorder {
 public:
  explicit TraceRecorder(sim::Simulator& simulator);
  TraceRecorder(const TraceRecorder&) = delete;
  TraceRecorder& operator=(const TraceRecorder&) = delete;

  // The run so far, as the tracks write() writes (the profile's not among them).
  std::vector<Process> processes(const std::string& title) const;
  // Writes the run so far; `title` names the run (the image's file name); `profile`, when given,
  // adds its calls as a process of their own.
  void write(std::ostream& out, const std::string& title,
             const profile::RunProfile* profile = nullptr) const;

 private:
  struct Frame {
    std::uint64_t index;
    double time_s;
    chain::FrameKind kind;
  };
  struct Shift {
    double start_s, end_s;
    std::uint64_t start_cycle, end_cycle;
    std::uint64_t bits;
  };
  void on_pin_change(const sim::PinChange& change);

  sim::Simulator& simulator_;
  std::vector<Frame> frames_;
  std::vector<Shift> shifts_;
  std::optional<Shift> shifting_;  // clock edges since the last latch sequence
};

// The calls of `profile` as a track: each call stack's cycles as a slice, its callees laid one
// after another inside it from its start, converted to time at `mclk_hz`.
Track call_track(const profile::RunProfile& profile, std::uint32_t mclk_hz);

}  // namespace trace
