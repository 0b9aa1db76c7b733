#pragma once
// The clock system: its registers stay locked until KEY holds the unlock key; neither crystal is
// fitted, so both crystal fault flags stay set. The ROM's clock routines (which unlock and relock
// the registers themselves) configure the clocks here too.
#include <array>
#include <cstdint>

#include "chip/clock_tree.h"
#include "chip/memory_map.h"
#include "chip/reset_values.h"
#include "sim/machine/logged_page.h"

namespace sim {

namespace clock_tree = chip::clock_tree;

class ClockSystem final : public LoggedPage {
 public:
  static constexpr std::uint32_t kUnlockKey = chip::reg::kCsUnlockKey;
  static constexpr std::uint32_t kCrystalFaults = chip::reset::kCsIfg;

  ClockSystem(AccessLog& log, std::uint32_t base);

  // ROM routines; each returns whether MCLK's frequency changed.
  bool configure_signal(std::uint32_t signal, std::uint32_t source, std::uint32_t divider);
  bool set_dco_target(std::uint32_t hertz);

  clock_tree::Registers clocks() const;
  std::uint32_t frequency(clock_tree::Signal signal) const;
  bool locked() const { return !state_.unlocked; }
  std::uint32_t ctl0() const { return state_.ctl0; }
  std::uint32_t ctl1() const { return state_.ctl1; }
  // Stores the lock refused.
  std::uint32_t locked_writes() const { return state_.locked_writes; }

  struct State {
    bool unlocked = false;
    std::uint32_t ctl0 = chip::reset::kCsCtl0;
    std::uint32_t ctl1 = chip::reset::kCsCtl1;
    std::uint32_t clken = chip::reset::kCsClken;
    std::uint32_t ifg = kCrystalFaults;
    std::array<std::uint32_t, 64> other{};  // the rest of the register block, plain storage
    std::uint32_t locked_writes = 0;
  };
  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  std::uint32_t read_word(std::uint32_t offset) const override;
  Store store(std::uint32_t offset, unsigned size, std::uint32_t value) override;
  std::uint32_t* writable(std::uint32_t offset);

  State state_;
};

}  // namespace sim
