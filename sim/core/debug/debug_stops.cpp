/*
 * Keeps the watchpoints, the engine hooks that serve them, and a separate code trace. Adding or
 * removing a watchpoint changes only the list; sync() must follow to bring the hooks into line,
 * whereas clearing them all unhooks at once. Since one hook spans all ranges of its direction, it
 * also reports accesses between them, and on_access() picks out the real hits and records one in
 * hit_.
 */
#include "sim/debug/debug_stops.h"

#include <algorithm>
#include <utility>

namespace sim {

bool DebugStops::add_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  // The sum is 64 bits wide so that a range may end at the very top: 0xFFFF'FFFC with length 4 is
  // accepted, with length 5 refused.
  if (length == 0 || std::uint64_t{address} + length > 0x1'0000'0000u) return false;
  for (Watchpoint& w : watchpoints_)
    if (w.kind == kind && w.address == address && w.length == length) {
      // Equal watchpoints share an entry, which goes only after as many removals as there were
      // additions.
      ++w.count;
      return true;
    }
  watchpoints_.push_back({kind, address, length, 1});
  return true;
}

bool DebugStops::remove_watchpoint(WatchKind kind, std::uint32_t address, std::uint32_t length) {
  const auto it = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
    return w.kind == kind && w.address == address && w.length == length;
  });
  if (it == watchpoints_.end()) return false;
  if (--it->count == 0) watchpoints_.erase(it);
  return true;
}

void DebugStops::clear_watchpoints() {
  watchpoints_.clear();
  unhook_all();
}

void DebugStops::unhook_all() {
  bool changed = watch_step_hook_ != 0;
  for (Hook* h : {&load_hook_, &store_hook_}) {
    if (h->handle == 0) continue;
    cpu_.unhook(h->handle);
    *h = {};
    changed = true;
  }
  if (watch_step_hook_ != 0) cpu_.unhook(watch_step_hook_);
  watch_step_hook_ = 0;
  if (changed) cpu_.flush_all_code();  // the hooks are compiled into the code that accesses memory
}

// One hook over the span from the lowest to the highest watched byte of its direction; the hook
// sees the address an access starts at, so it begins early enough for the widest access (8 bytes)
// that reaches into a range.
void DebugStops::sync_hook(Hook& hook, bool loads) {
  // These start values are an empty span: if no watchpoint applies, end stays below begin and no
  // hook is wanted.
  std::uint64_t begin = ~std::uint64_t{0}, end = 0;
  for (const Watchpoint& w : watchpoints_) {
    // Loads skip write watchpoints and stores skip read ones; kAccess counts for both.
    if (w.kind == (loads ? WatchKind::kWrite : WatchKind::kRead)) continue;
    // Watching 4 bytes at 0x2000'0010 hooks 0x2000'0009 to 0x2000'0013. Below address 7 the start
    // is held at 0 so that it cannot wrap.
    begin = std::min<std::uint64_t>(begin, w.address >= 7 ? w.address - 7 : 0);
    end = std::max<std::uint64_t>(end, std::uint64_t{w.address} + w.length - 1);
  }
  const bool wanted = end >= begin;
  // An unchanged span keeps its handle, which lets sync() skip the costly flush.
  if (hook.handle != 0 && wanted && hook.begin == begin && hook.end == end) return;
  if (hook.handle != 0) cpu_.unhook(hook.handle);
  hook = {};
  if (!wanted) return;
  const auto b = static_cast<std::uint32_t>(begin), e = static_cast<std::uint32_t>(end);
  const std::uint64_t h = cpu_.hook_memory(loads, !loads, b, e);
  // After a refusal the hook stays empty, so the next sync() tries again.
  if (h != 0) hook = {h, b, e};
}

void DebugStops::sync() {
  if (watchpoints_.empty()) {
    if (load_hook_.handle || store_hook_.handle || watch_step_hook_) unhook_all();
    return;
  }
  // Copies of the old hooks, to tell below whether a handle was replaced.
  const Hook loads = load_hook_, stores = store_hook_;
  sync_hook(load_hook_, true);
  sync_hook(store_hook_, false);
  bool changed = loads.handle != load_hook_.handle || stores.handle != store_hook_.handle;
  if (watch_step_hook_ == 0) {
    watch_step_hook_ = cpu_.hook_code(CodeHook::kWatch, 1, 0);
    changed = true;
  }
  if (changed) cpu_.flush_all_code();
}

bool DebugStops::on_access(bool store, std::uint32_t address, unsigned size,
                           std::span<const std::uint8_t> before, std::uint64_t value) {
  // The first hit is kept; later accesses are not examined while it stands.
  if (hit_) return false;
  const std::uint64_t end = std::uint64_t{address} + size;
  for (const Watchpoint& w : watchpoints_) {
    // For read and write watchpoints the two sides agree only if the access goes in the watched
    // direction.
    const bool kind = w.kind == WatchKind::kAccess || (w.kind == WatchKind::kWrite) == store;
    if (!kind || end <= w.address || address >= std::uint64_t{w.address} + w.length) continue;
    // The hit names the first watched byte touched: a 4-byte access at 0x100 with a watch on 0x102
    // gives 0x102.
    const std::uint32_t first = std::max(address, w.address);
    if (w.kind == WatchKind::kWrite) {
      // The watched bytes this store covers, compared with what they hold.
      const std::uint64_t last = std::min(end, std::uint64_t{w.address} + w.length);
      bool changes = false;
      for (std::uint64_t a = first; a < last && !changes; ++a) {
        const std::size_t i = static_cast<std::size_t>(a - address);
        // Byte i of a little-endian store: of 0x11223344, byte 1 is 0x33.
        const auto written = static_cast<std::uint8_t>(value >> (8 * i));
        // A byte whose old content is not known counts as changed. A store that rewrites the same
        // bytes is no hit.
        changes = i >= before.size() || i >= 8 || before[i] != written;
      }
      if (!changes) continue;
    }
    hit_ = WatchHit{w.kind, first};
    return true;
  }
  return false;
}

void DebugStops::trace_code(std::uint32_t begin, std::uint32_t end,
                            std::function<void(std::uint32_t)> listener) {
  // There is one trace at a time, so a new one ends the old, even if its own hook is then refused.
  stop_trace();
  trace_hook_ = cpu_.hook_code(CodeHook::kTrace, begin, end);
  if (trace_hook_ == 0) return;
  trace_listener_ = std::move(listener);
  // Code translated earlier lacks the hook and would run untraced.
  cpu_.flush_code(begin, end);
}

void DebugStops::stop_trace() {
  if (trace_hook_ == 0) return;
  cpu_.unhook(trace_hook_);
  trace_hook_ = 0;
  trace_listener_ = {};
}

}  // namespace sim
