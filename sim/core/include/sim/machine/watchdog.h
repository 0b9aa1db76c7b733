#pragma once
// The watchdog's control register: a store must be a 16-bit write carrying the password in its high
// byte; any other store to it is a password violation, which resets the device.
#include <cstdint>

#include "chip/memory_map.h"
#include "chip/reset_values.h"
#include "sim/machine/logged_page.h"

namespace sim {

class Watchdog final : public LoggedPage {
 public:
  Watchdog(AccessLog& log, std::uint32_t base);

  bool held() const { return (ctl_ & chip::reg::kWatchdogHold) != 0; }

  using State = std::uint16_t;  // the control register
  const State& save() const { return ctl_; }
  void restore(const State& s) { ctl_ = s; }

 private:
  std::uint32_t read_word(std::uint32_t offset) const override;
  Store store(std::uint32_t offset, unsigned size, std::uint32_t value) override;

  State ctl_ = chip::reset::kWatchdogCtl;
};

}  // namespace sim
