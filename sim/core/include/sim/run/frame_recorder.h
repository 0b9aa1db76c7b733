#pragma once
// The frames the driver chain latches, as the run's records: each becomes a FrameRecord (its index,
// cycle, seconds, kind, values and the effect on show) for the frame listeners; the frames are
// counted, in all, by kind and in the show's open effect segment, and the last one is kept. The
// recorder takes the chain's frames itself, so a frame goes from the pin path down to the listeners.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/run/run_records.h"
#include "sim/run/show_tracker.h"
#include "sim/timing/time_base.h"

namespace sim {

class FrameRecorder {
 public:
  using Listener = std::function<void(const FrameRecord&)>;

  // Takes the frames `chain` latches from now on. `show` names the effect of each frame and counts
  // it, `time` gives its seconds; all three outlive the recorder.
  FrameRecorder(ShowTracker& show, const TimeBase& time, chain::DriverChain& chain)
      : show_(show), time_(time) {
    chain.on_frame([this](const chain::Frame& f) { latch(f); });
  }

  void add_listener(Listener listener) { listeners_.push_back(std::move(listener)); }
  // The chain latched `frame`.
  void latch(const chain::Frame& frame);

  std::uint64_t total() const { return state_.total; }
  std::uint64_t of(chain::FrameKind kind) const { return state_.by_kind[index_of(kind)]; }
  // The frame latched last, if any.
  const std::optional<FrameRecord>& last() const { return state_.last; }

  struct State {
    std::uint64_t total = 0;
    std::array<std::uint64_t, 2> by_kind{};  // indexed by index_of(kind)
    std::optional<FrameRecord> last;
  };
  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  static std::size_t index_of(chain::FrameKind kind) {
    return kind == chain::FrameKind::kGrayscale ? 1 : 0;
  }

  ShowTracker& show_;
  const TimeBase& time_;
  std::vector<Listener> listeners_;
  State state_;
};

}  // namespace sim
