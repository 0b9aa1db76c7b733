#pragma once
// The debugger's watchpoints and instruction trace: the engine hooks they need and the first
// watched access of a run.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/cpu.h"
#include "sim/run_records.h"

namespace sim {

class DebugStops {
 public:
  explicit DebugStops(Cpu& cpu) : cpu_(cpu) {}

  // Any address and length; the range may span memory and peripheral pages. Costs nothing while
  // none is set; while any is, every load and store takes the engine's slow path.
  bool add_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length);
  bool remove_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length);
  void clear_watchpoints();
  // A load or store near a watched range. True when it is the first since clear_hit() to reach
  // one: the run stops after the access.
  bool on_access(bool store, std::uint32_t address, unsigned size);
  const std::optional<WatchHit>& hit() const { return hit_; }
  void clear_hit() { hit_.reset(); }

  // Calls `listener` with the address of every instruction in [begin, end] that executes, until
  // stop_trace(). One trace at a time.
  void trace_code(std::uint32_t begin, std::uint32_t end,
                  std::function<void(std::uint32_t)> listener);
  void stop_trace();
  void on_traced(std::uint32_t address) const {
    if (trace_listener_) trace_listener_(address);
  }

  // Whether a hook must see every instruction, so that no loop may be counted in one step.
  bool per_instruction() const { return watch_step_hook_ != 0 || trace_hook_ != 0; }

 private:
  struct Watchpoint {
    WatchKind kind;
    std::uint32_t address;
    std::uint32_t length;
    std::uint64_t hook;
  };

  Cpu& cpu_;
  std::vector<Watchpoint> watchpoints_;
  std::uint64_t watch_step_hook_ = 0;  // a code hook over all code while any watchpoint is set
  std::optional<WatchHit> hit_;
  std::uint64_t trace_hook_ = 0;
  std::function<void(std::uint32_t)> trace_listener_;
};

}  // namespace sim
