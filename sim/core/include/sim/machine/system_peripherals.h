#pragma once
// The board's system peripherals, one model a page, and the access log they all append to. The
// pages are one list (SystemPeripherals below): a new page is one entry of it, mapped, saved and
// restored with the rest.
#include <array>
#include <cstddef>
#include <tuple>

#include "sim/machine/access_log.h"
#include "sim/machine/clock_system.h"
#include "sim/machine/flash_read_control.h"
#include "sim/machine/peripheral.h"
#include "sim/machine/saved_state.h"
#include "sim/machine/system_control.h"
#include "sim/machine/watchdog.h"

namespace sim {

// Pages, each made from the shared log, in the order the bus maps them.
template <class... Pages>
class PeripheralPages {
 public:
  PeripheralPages() = default;
  PeripheralPages(const PeripheralPages&) = delete;
  PeripheralPages& operator=(const PeripheralPages&) = delete;

  AccessLog log;

  template <class Page>
  Page& page() {
    return std::get<Page>(pages_);
  }
  template <class Page>
  const Page& page() const {
    return std::get<Page>(pages_);
  }

  // The log's state, then each page's.
  using State = std::tuple<AccessLog::State, States<std::tuple<Pages...>>>;
  State save() const { return {log.save(), save_parts(pages_)}; }
  void restore(const State& s) {
    log.restore(std::get<0>(s));
    restore_parts(pages_, std::get<1>(s));
  }

  std::array<Peripheral*, sizeof...(Pages)> pages() {
    return std::apply([](auto&... page) { return std::array<Peripheral*, sizeof...(Pages)>{&page...}; }, pages_);
  }

 private:
  template <class>
  AccessLog& log_for() {
    return log;
  }
  std::tuple<Pages...> pages_{log_for<Pages>()...};
};

using SystemPeripherals =
    PeripheralPages<Watchdog, ClockSystem, FlashReadControl, SystemControlBlock, SystemControl>;

}  // namespace sim
