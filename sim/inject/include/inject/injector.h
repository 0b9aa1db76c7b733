#pragma once
// Applies faults to a run: the wire faults as a pin filter between the port pins and the driver
// chain (the VCD and the chain see the wire), the timed ones between slices of the run at their
// moment. Deterministic: the same image and faults give the same run.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "inject/fault.h"
#include "sim/simulator.h"

namespace inject {

// A fault as it took effect.
struct Applied {
  std::size_t fault;    // index into the injector's faults
  std::uint64_t cycle;  // when it took effect
  double seconds;
  std::uint64_t frame;  // the index of the next frame to latch then
  std::optional<std::uint64_t> end_cycle;  // a stuck line released
  std::optional<double> end_seconds;
};

class Injector : private sim::PinFilter {
 public:
  // Called with the fault marker's level each time it changes, in the order of the pin changes:
  // high while a fault lasts (a stuck line, a broken chain), and for a short pulse at each
  // fault of a moment.
  using Marker = std::function<void(std::uint64_t cycle, bool high)>;
  using AppliedListener = std::function<void(const Applied&)>;

  // Before the run starts (a brown-out goes back to the machine as it is now). `faults` checked
  // (read_faults). The simulator outlives the injector.
  Injector(sim::Simulator& simulator, std::vector<Fault> faults);
  ~Injector();
  Injector(const Injector&) = delete;
  Injector& operator=(const Injector&) = delete;

  void on_marker(Marker marker) { marker_ = std::move(marker); }
  void on_applied(AppliedListener listener) { applied_listeners_.push_back(std::move(listener)); }
  // At the run's end: a marker pulse still open ends at `cycle`.
  void finish(std::uint64_t cycle);

  const std::vector<Fault>& faults() const { return faults_; }
  // In the order they took effect.
  const std::vector<Applied>& applied() const { return applied_; }
  // The faults the run never reached (it ended first), in the order given.
  std::vector<std::size_t> unreached() const;
  // The frames the firmware has latched on its own pins, whatever reached the drivers: during a
  // frame's latch, that frame's number in the fault-free run (after a brown-out, counting on).
  std::uint64_t firmware_frames() const { return frame_; }

 private:
  struct Timed {
    std::size_t fault;
    Moment at;
    bool end;  // a stuck line's release
  };

  void on_change(const sim::PinChange& change, sim::PinSink& wire) override;
  void pass(const sim::PinChange& change, sim::PinSink& wire);
  void send(sim::PinChange change, sim::PinSink& wire);
  bool edge_fault(const sim::PinChange& change, std::uint64_t bit, sim::PinSink& wire);
  void schedule_next();
  void fire();
  void apply(const Timed& t);
  void put_on_wire(chain::Line line, bool level);
  void record(std::size_t fault, std::uint64_t cycle, bool pulse);
  void settle_marker(std::uint64_t cycle);
  void update_marker(std::uint64_t cycle);

  sim::Simulator& simulator_;
  std::vector<Fault> faults_;
  std::optional<sim::Snapshot> at_reset_;  // with a brown-out among the faults
  std::vector<Timed> timed_;               // not yet applied
  std::vector<std::size_t> edge_faults_;   // not yet applied
  std::vector<Applied> applied_;
  std::vector<AppliedListener> applied_listeners_;

  std::array<bool, chain::kLineCount> firmware_{};  // each line as the firmware drives it
  std::array<bool, chain::kLineCount> wire_{};      // and as the drivers see it
  std::array<int, chain::kLineCount> stuck_{};  // stuck faults in effect on each line
  std::uint64_t frame_ = 0;  // the firmware's frames latched
  std::uint64_t bit_ = 0;    // its rising shift-clock edges since its last latch
  bool swallow_fall_ = false;  // a missing edge's pulse ends unseen too
  std::uint64_t last_cycle_ = 0;  // of the last change on the wire

  Marker marker_;
  int lasting_ = 0;                        // faults in effect for a stretch
  std::optional<std::uint64_t> pulse_end_;  // of the pulse of a fault of a moment
  bool marker_high_ = false;
};

}  // namespace inject
