#include "sim/debug/breakpoints.h"

namespace sim {

bool Breakpoints::add(std::uint32_t address) {
  address &= ~1u;
  if (at(address)) return true;
  const std::uint64_t h = cpu_.hook_code(CodeHook::kBreakpoint, address, address);
  if (h == 0) return false;
  hooks_[address] = h;
  // Code that has already run is translated without the hook: drop it so the hook takes effect.
  cpu_.flush_code(address, address + 4);
  return true;
}

bool Breakpoints::remove(std::uint32_t address) {
  address &= ~1u;
  auto it = hooks_.find(address);
  if (it == hooks_.end()) return false;
  cpu_.unhook(it->second);
  hooks_.erase(it);
  return true;
}

}  // namespace sim
