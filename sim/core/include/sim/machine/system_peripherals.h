#pragma once
// The board's system peripherals, one model a page, and the access log they all append to.
#include <array>

#include "sim/machine/access_log.h"
#include "sim/machine/clock_system.h"
#include "sim/machine/flash_read_control.h"
#include "sim/machine/system_control.h"
#include "sim/machine/watchdog.h"

namespace sim {

struct SystemPeripherals {
  AccessLog log;
  Watchdog watchdog{log};
  ClockSystem clock_system{log};
  FlashReadControl flash_read_control{log};
  SystemControlBlock scb{log};
  SystemControl sysctl{log};

  struct State {
    AccessLog::State log;
    Watchdog::State watchdog;
    ClockSystem::State clock_system;
    FlashReadControl::State flash_read_control;
    SystemControlBlock::State scb;
    SystemControl::State sysctl;
  };
  State save() const {
    return {log.save(), watchdog.save(), clock_system.save(), flash_read_control.save(),
            scb.save(), sysctl.save()};
  }
  void restore(const State& s) {
    log.restore(s.log);
    watchdog.restore(s.watchdog);
    clock_system.restore(s.clock_system);
    flash_read_control.restore(s.flash_read_control);
    scb.restore(s.scb);
    sysctl.restore(s.sysctl);
  }

  // The pages, in the order the bus maps them.
  std::array<Peripheral*, 5> pages() { return {&watchdog, &clock_system, &flash_read_control, &scb, &sysctl}; }
};

}  // namespace sim
