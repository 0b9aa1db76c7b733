#pragma once
// The board's system peripherals, one model a page, and the access log they all append to.
#include <array>

#include "sim/access_log.h"
#include "sim/clock_system.h"
#include "sim/flash_read_control.h"
#include "sim/system_control.h"
#include "sim/watchdog.h"

namespace sim {

struct SystemPeripherals {
  AccessLog log;
  Watchdog watchdog{log};
  ClockSystem clock_system{log};
  FlashReadControl flash_read_control{log};
  SystemControlBlock scb{log};
  SystemControl sysctl{log};

  // The pages, in the order the bus maps them.
  std::array<Peripheral*, 5> pages() { return {&watchdog, &clock_system, &flash_read_control, &scb, &sysctl}; }
};

}  // namespace sim
