/*
 * Keeps a debugger's watchpoints and one code trace as hooks on the CPU. Each watchpoint owns a
 * memory hook, and all of them share one code hook that exists only while the list is not empty.
 * on_access() compares an access with the list and latches the first match in hit_.
 */
#include "sim/debug_stops.h"

#include <algorithm>
#include <utility>

namespace sim {

bool DebugStops::add_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  // The 64-bit sum lets a range end exactly at the top: 0xFFFFFFFC with length 4 passes, with
  // length 5 it is refused.
  if (length == 0 || std::uint64_t{address} + length > 0x1'0000'0000u) return false;
  for (const Watchpoint& w : watchpoints_)
    if (w.kind == kind && w.address == address && w.length == length) return true;
  // The hook sees the address an access starts at: begin early enough to catch the widest access
  // (8 bytes) that reaches into the range.
  const std::uint32_t begin = address >= 7 ? address - 7 : 0;
  const bool loads = kind != WatchKind::kWrite;
  const bool stores = kind != WatchKind::kRead;
  const std::uint64_t h = cpu_.hook_memory(loads, stores, begin, address + (length - 1));
  if (h == 0) return false;
  if (watchpoints_.empty()) {
    watch_step_hook_ = cpu_.hook_code(CodeHook::kWatch, 1, 0);
    if (watch_step_hook_ == 0) {
      // Without the shared hook no entry is stored, so the new memory hook would have no owner to
      // remove it.
      cpu_.unhook(h);
      return false;
    }
  }
  watchpoints_.push_back({kind, address, length, h});
  cpu_.flush_all_code();
  return true;
}

bool DebugStops::remove_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  const auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
    return w.kind == kind && w.address == address && w.length == length;
  });
  if (it == watchpoints_.end()) return false;
  cpu_.unhook(it->hook);
  watchpoints_.erase(it);
  if (watchpoints_.empty()) {
    cpu_.unhook(watch_step_hook_);
    watch_step_hook_ = 0;
  }
  cpu_.flush_all_code();
  return true;
}

void DebugStops::clear_watchpoints() {
  while (!watchpoints_.empty()) {
    const Watchpoint w = watchpoints_.back();
    remove_watchpoint(w.kind, w.address, w.length);
  }
}

bool DebugStops::on_access(bool store, std::uint32_t address, unsigned size) {
  if (hit_) return false;
  const std::uint64_t end = std::uint64_t{address} + size;
  for (const Watchpoint& w : watchpoints_) {
    const bool kind = w.kind == WatchKind::kAccess || (w.kind == WatchKind::kWrite) == store;
    // Both ranges are half-open. An 8-byte store at 0x20000000 ends at 0x20000008, so it hits a
    // watch on 0x20000004, and the hit reports 0x20000004, the first watched byte touched.
    if (!kind || end <= w.address || address >= std::uint64_t{w.address} + w.length) continue;
    hit_ = WatchHit{w.kind, std::max(address, w.address)};
    return true;
  }
  return false;
}

void DebugStops::trace_code(std::uint32_t begin, std::uint32_t end,
                            std::function<void(std::uint32_t)> listener) {
  // One trace at a time: the old hook and listener go first, so a failed hook leaves no trace at
  // all.
  stop_trace();
  trace_hook_ = cpu_.hook_code(CodeHook::kTrace, begin, end);
  if (trace_hook_ == 0) return;
  trace_listener_ = std::move(listener);
  cpu_.flush_code(begin, end);
}

void DebugStops::stop_trace() {
  if (trace_hook_ == 0) return;
  cpu_.unhook(trace_hook_);
  trace_hook_ = 0;
  trace_listener_ = {};
}

}  // namespace sim
