#pragma once
// The debugger's watchpoints and instruction trace: the engine hooks they need and the first
// watched access of a run.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "sim/engine/cpu.h"
#include "sim/run/run_records.h"

namespace sim {

class DebugStops {
 public:
  explicit DebugStops(Cpu& cpu) : cpu_(cpu) {}

  // Any address and length; the range may span memory and peripheral pages. The same watchpoint
  // set twice is counted: it goes with its second removal. Setting and removing only change a small
  // table; the engine's hooks follow it when the next run starts (sync()), so that a debugger that
  // takes its watchpoints out and puts them back at every stop costs nothing. Costs nothing while
  // none is set; while any is, every load and store takes the engine's slow path.
  bool add_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length);
  bool remove_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length);
  void clear_watchpoints();
  // Before a run or a step: the engine's hooks as the table needs them.
  void sync();
  // A load or store near a watched range (`before`: the bytes it overwrites, as far as readable;
  // `value`: what a store writes). True when it is the first since clear_hit() to reach one: the
  // run stops after the access. A store reaches a write watchpoint only when it changes a watched
  // byte (a debugger drops the others anyway); read and access watchpoints take every access.
  bool on_access(bool store, std::uint32_t address, unsigned size, std::span<const std::uint8_t> before,
                 std::uint64_t value);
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
    unsigned count;  // times set and not yet removed
  };
  // The engine's hooks over one span of addresses, for loads or for stores.
  struct Hook {
    std::uint64_t handle = 0;
    std::uint32_t begin = 0, end = 0;
  };
  void sync_hook(Hook& hook, bool loads);
  void unhook_all();

  Cpu& cpu_;
  std::vector<Watchpoint> watchpoints_;
  Hook load_hook_, store_hook_;
  std::uint64_t watch_step_hook_ = 0;  // a code hook over all code while any watchpoint is set
  std::optional<WatchHit> hit_;
  std::uint64_t trace_hook_ = 0;
  std::function<void(std::uint32_t)> trace_listener_;
};

}  // namespace sim
