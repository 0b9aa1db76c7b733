#pragma once
// The debugger's breakpoints: one code hook each. A run that resumes on a breakpoint passes over it
// once, so that it moves on instead of stopping where it stands.
#include <cstdint>
#include <map>
#include <optional>

#include "sim/engine/cpu.h"

namespace sim {

class Breakpoints {
 public:
  explicit Breakpoints(Cpu& cpu) : cpu_(cpu) {}

  // False when the engine refused the hook (add) or there is none at `address` (remove).
  bool add(std::uint32_t address);
  bool remove(std::uint32_t address);
  bool at(std::uint32_t address) const { return hooks_.count(address) != 0; }
  // Whether one lies in [begin, end).
  bool inside(std::uint32_t begin, std::uint32_t end) const {
    const auto it = hooks_.lower_bound(begin);
    return it != hooks_.end() && it->first < end;
  }

  // A run resumes at `pc` / has ended.
  void resume_at(std::uint32_t pc) {
    if (at(pc)) pass_over_ = pc;
  }
  void resumed() { pass_over_.reset(); }
  // Whether a run reaching `address` now stops there (it does not when it resumes on it).
  bool stops_at(std::uint32_t address) const {
    return at(address) && !(pass_over_ && *pass_over_ == address);
  }
  void clear() {
    while (!hooks_.empty()) remove(hooks_.begin()->first);
  }
  // From the breakpoint hook at `address`: whether the run stops there.
  bool hit(std::uint32_t address) {
    if (pass_over_ && *pass_over_ == address) {
      pass_over_.reset();
      return false;
    }
    return at(address);
  }

 private:
  Cpu& cpu_;
  std::map<std::uint32_t, std::uint64_t> hooks_;  // address -> hook handle
  std::optional<std::uint32_t> pass_over_;
};

}  // namespace sim
