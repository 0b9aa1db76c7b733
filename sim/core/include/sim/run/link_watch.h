#pragma once
// Tells a run whose board does not fit its image: no frame latches on the board's link lines for a
// long stretch of simulated time while the CPU runs. Longer than any pause of the shows, so a
// show that merely waits is never taken for one.
#include <string>

#include "sim/simulator.h"

namespace sim {

class LinkWatch {
 public:
  static constexpr double kQuietSeconds = 10;

  explicit LinkWatch(Simulator& simulator, double quiet_seconds = kQuietSeconds);

  // Polled during the run. True once (the first poll after a quiet stretch); message() then says
  // what happened, naming the port pins that did change in the stretch.
  bool poll();
  bool fired() const { return fired_; }
  const std::string& message() const { return message_; }

 private:
  Simulator& simulator_;
  double quiet_seconds_;
  std::uint64_t frames_ = 0;
  double since_s_ = 0;  // simulated time of the last frame (or of the start)
  bool fired_ = false;
  std::string message_;
};

// "P3.6, P5.0" for the pins set in `toggled` (index: port); "none" when no pin changed.
std::string pin_list(const std::array<std::uint8_t, 11>& toggled);

}  // namespace sim
