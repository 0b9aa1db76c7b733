#pragma once
// The pin path: a store to the port page goes to the port model; the pins whose driven levels it
// changed are routed to the board's link lines, and each line change (PinChange) goes to the
// link's cost, to the pin listeners and to the driver chain, in that order. A pin filter, when one
// is set, stands between the link's cost and the rest: the listeners and the chain see the wire.
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/timing/block_clock.h"
#include "sim/board/board_profile.h"
#include "sim/engine/cpu.h"
#include "sim/run/link_cost.h"
#include "sim/machine/pin_filter.h"
#include "sim/machine/pin_router.h"
#include "sim/machine/ports.h"
#include "sim/run/run_records.h"
#include "sim/machine/saved_state.h"

namespace sim {

class PinPath : private PinSink {
 public:
  using Listener = std::function<void(const PinChange&)>;

  // `board`, `chain` and `cpu` outlive the path.
  PinPath(const BoardProfile& board, chain::DriverChain& chain, const Cpu& cpu)
      : router_(board), chain_(chain), cpu_(cpu) {}

  void add_listener(Listener listener) {
    listeners_.push_back(std::move(listener));
    update_watched();
  }

  // A store of `size` bytes at `offset` into the port page by the running block's next store of
  // that size, as `clock` finds it; its cycle is worked out only when a link line changes.
  void store(std::uint32_t offset, unsigned size, std::uint32_t value, BlockClock& clock) {
    // The firmware's pin operations: a 16-bit store to a pair's OUT register, routed pair-wise.
    const std::uint32_t pair = Ports::out_pair(offset);
    if (size == 2 && pair < static_cast<std::uint32_t>(Ports::kPairs)) [[likely]] {
      const std::uint16_t access = clock.next_access(true, 2);
      const std::uint16_t toggled = ports_.write_out(pair, static_cast<std::uint16_t>(value));
      if (!router_.moves_lines(pair, toggled)) return;
      const BlockClock::Access at = clock.access_at(access);
      router_.route_pair(pair, toggled, ports_, [&](chain::Line line, bool level) { on_line(line, level, at); });
      return;
    }
    store(offset, size, value, clock.access(true, size));
  }
  // A store of `size` bytes at `offset` into the port page, by the instruction `at` (the core's
  // PC when it is not known).
  void store(std::uint32_t offset, unsigned size, std::uint32_t value,
             const BlockClock::Access& at) {
    // The firmware's pin operations: a 16-bit store to a pair's OUT register, routed pair-wise.
    const std::uint32_t pair = Ports::out_pair(offset);
    if (size == 2 && pair < static_cast<std::uint32_t>(Ports::kPairs)) [[likely]] {
      const std::uint16_t toggled = ports_.write_out(pair, static_cast<std::uint16_t>(value));
      if (toggled == 0) return;
      router_.route_pair(pair, toggled, ports_, [&](chain::Line line, bool level) { on_line(line, level, at); });
      return;
    }
    const std::uint32_t changed = ports_.write(offset, size, value);
    if (changed == 0) return;
    route(changed, at);
  }

  // nullptr: none. The filter outlives the path or is unset first.
  void set_filter(PinFilter* filter) {
    filter_ = filter;
    update_watched();
  }
  // A change the wire makes by itself (a line stuck from a moment on), past the filter.
  void inject(const PinChange& change) { send_on(change); }
  // The ports back to `reset` (the core's reset), each line whose level that changes routed on at
  // `at` as a store's changes are.
  void reset_ports(const Ports::State& reset, const BlockClock::Access& at) {
    Ports::State s = reset;
    s.toggled = ports_.toggled();
    ports_.restore(s);
    route(~std::uint32_t{0}, at);
  }

  const Ports& ports() const { return ports_; }
  // For the bus, which places the port page, and for clearing the toggled pins.
  Ports& ports() { return ports_; }
  // A link line's level as last routed.
  bool level(chain::Line line) const { return router_.level(line); }
  // What the link's bits cost so far.
  const LinkCost& link_cost() const { return link_cost_; }

 private:
  template <class Self>
  static auto parts_of(Self& self) {
    return std::tie(self.ports_, self.router_, self.link_cost_);
  }

 public:
  // Its parts' states, in the order parts_of() lists them.
  using State = std::tuple<Ports::State, PinRouter::State, LinkCost::State>;
  State save() const { return save_parts(parts_of(*this)); }
  void restore(const State& s) { restore_parts(parts_of(*this), s); }

 private:
  void route(std::uint32_t changed, const BlockClock::Access& at) {
    router_.route(changed, ports_, [&](chain::Line line, bool level) { on_line(line, level, at); });
  }
  // A link line changed level. With no filter and no listener, no record of the change is made:
  // the link cost and the chain take it as it is.
  void on_line(chain::Line line, bool level, const BlockClock::Access& at) {
    if (watched_) [[unlikely]] {
      on_watched_line(line, level, at);
      return;
    }
    link_cost_.on_line(line, level, at.cycle, at.instructions);
    chain_.set_line(line, level, at.cycle);
  }
  // `at` by value: the common path keeps it in registers.
  [[gnu::noinline]] void on_watched_line(chain::Line line, bool level, BlockClock::Access at) {
    const PinChange change{at.cycle, line, level, at.instructions, at.pc ? *at.pc : cpu_.reg(Cpu::kPc)};
    link_cost_.on_pin_change(change);
    if (filter_) [[unlikely]] {
      filter_->on_change(change, *this);
      return;
    }
    send_on(change);
  }
  // To the pin listeners and the chain.
  void send_on(const PinChange& change) {
    for (auto& listener : listeners_) listener(change);
    chain_.set_line(change.line, change.level, change.cycle);
  }
  void deliver(const PinChange& change) override { send_on(change); }
  void update_watched() { watched_ = filter_ != nullptr || !listeners_.empty(); }

  Ports ports_;
  PinRouter router_;
  LinkCost link_cost_;
  chain::DriverChain& chain_;
  const Cpu& cpu_;
  std::vector<Listener> listeners_;
  PinFilter* filter_ = nullptr;
  bool watched_ = false;  // a filter or a listener is set
};

}  // namespace sim
