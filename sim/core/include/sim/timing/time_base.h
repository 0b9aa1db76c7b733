#pragma once
// Simulated time: cycles counted at MCLK, whose frequency changes as the firmware sets the clocks
// up. Seconds = the seconds at the last change + the cycles since it / MCLK.
#include <cstdint>
#include <limits>
#include <optional>

namespace sim {

class TimeBase {
 public:
  struct State {
    std::uint32_t mclk_hz = 0;
    double base_s = 0;
    std::uint64_t base_cycle = 0;
  };

  explicit TimeBase(std::uint32_t mclk_hz) { state_.mclk_hz = mclk_hz; }

  // MCLK runs at `mclk_hz` from `cycle` on (0: it stopped).
  void change(std::uint64_t cycle, std::uint32_t mclk_hz) {
    state_.base_s = seconds_at(cycle);
    state_.base_cycle = cycle;
    state_.mclk_hz = mclk_hz;
  }
  double seconds_at(std::uint64_t cycle) const {
    if (state_.mclk_hz == 0) return state_.base_s;
    return state_.base_s + static_cast<double>(cycle - state_.base_cycle) / state_.mclk_hz;
  }
  // A cycle past which `seconds` will have passed, seen from `now` at the present MCLK (none while
  // MCLK stands, or when it lies beyond the cycle counter's range: saturating, not wrapping).
  std::optional<std::uint64_t> cycle_after(double seconds, std::uint64_t now) const {
    if (state_.mclk_hz == 0) return std::nullopt;
    const double left = (seconds - seconds_at(now)) * state_.mclk_hz;
    if (left <= 0) return now;
    const double room = static_cast<double>(std::numeric_limits<std::uint64_t>::max() - now);
    if (left >= room) return std::nullopt;
    return now + static_cast<std::uint64_t>(left) + 1;
  }
  std::uint32_t mclk_hz() const { return state_.mclk_hz; }

  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  State state_;
};

}  // namespace sim
