#pragma once
// The board's system peripherals, one model a page at its base, and the access log they all append
// to. The pages are one list (SystemPeripherals below), as a board file lists them: a new page is
// one entry of it, mapped by the bus at its base, saved and restored with the rest. The port page
// (memory_map::kPortPage) is not in it: the bus maps it as an image of the port registers, and its
// stores go down the pin path.
#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "chip/memory_map.h"
#include "sim/machine/access_log.h"
#include "sim/machine/clock_system.h"
#include "sim/machine/flash_read_control.h"
#include "sim/machine/peripheral.h"
#include "sim/machine/saved_state.h"
#include "sim/machine/system_control.h"
#include "sim/machine/watchdog.h"

namespace sim {

// One entry of a page list: the page's model, made from the shared log and its base address.
template <class Page, std::uint32_t Base>
struct PageAt {
  using Model = Page;
  static constexpr std::uint32_t kBase = Base;
};

// The pages of `Entries` (PageAt), in the order the bus maps them; page<Model>() finds one by its
// model.
template <class... Entries>
class PeripheralPages {
 public:
  PeripheralPages() = default;
  PeripheralPages(const PeripheralPages&) = delete;
  PeripheralPages& operator=(const PeripheralPages&) = delete;

  AccessLog log;

  template <class Page>
  Page& page() {
    return std::get<index_of<Page>()>(pages_).model;
  }
  template <class Page>
  const Page& page() const {
    return std::get<index_of<Page>()>(pages_).model;
  }

  // The log's state, then each page's.
  using State = std::tuple<AccessLog::State, States<std::tuple<typename Entries::Model...>>>;
  State save() const { return {log.save(), save_parts(models_of(*this))}; }
  void restore(const State& s) {
    log.restore(std::get<0>(s));
    restore_parts(models_of(*this), std::get<1>(s));
  }

  std::array<Peripheral*, sizeof...(Entries)> pages() {
    return std::apply(
        [](auto&... p) { return std::array<Peripheral*, sizeof...(Entries)>{&p.model...}; },
        pages_);
  }

 private:
  // An entry's model, placed at the entry's base.
  template <class Entry>
  struct Placed {
    explicit Placed(AccessLog& log) : model(log, Entry::kBase) {}
    typename Entry::Model model;
  };
  template <class Self>
  static auto models_of(Self& self) {
    return std::apply([](auto&... p) { return std::tie(p.model...); }, self.pages_);
  }
  template <class Page>
  static constexpr std::size_t index_of() {
    constexpr std::size_t i = [] {
      const bool is[] = {std::is_same_v<Page, typename Entries::Model>...};
      std::size_t at = 0;
      while (at < sizeof...(Entries) && !is[at]) ++at;
      return at;
    }();
    static_assert(i < sizeof...(Entries), "no such page in the list");
    return i;
  }
  template <class>
  AccessLog& log_for() {
    return log;
  }
  std::tuple<Placed<Entries>...> pages_{log_for<Entries>()...};
};

// The board's system pages and their bases.
using SystemPeripherals =
    PeripheralPages<PageAt<Watchdog, chip::memory_map::kWatchdogPage>,
                    PageAt<ClockSystem, chip::memory_map::kClockSystemPage>,
                    PageAt<FlashReadControl, chip::memory_map::kFlashControlPage>,
                    PageAt<SystemControlBlock, chip::memory_map::kScbPage>,
                    PageAt<SystemControl, chip::memory_map::kSysctlPage>>;

}  // namespace sim
