#pragma once
// The pin path: a store to the port page goes to the port model; the pins whose driven levels it
// changed are routed to the board's link lines, and each line change (PinChange) goes to the
// link's cost, to the pin listeners and to the driver chain, in that order. A pin filter, when one
// is set, stands between the link's cost and the rest: the listeners and the chain see the wire.
#include <cstdint>
#include <functional>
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

namespace sim {

class PinPath : private PinSink {
 public:
  using Listener = std::function<void(const PinChange&)>;

  // `board`, `chain` and `cpu` outlive the path.
  PinPath(const BoardProfile& board, chain::DriverChain& chain, const Cpu& cpu)
      : router_(board), chain_(chain), cpu_(cpu) {}

  void add_listener(Listener listener) { listeners_.push_back(std::move(listener)); }

  // A store of `size` bytes at `offset` into the port page, by the instruction `at` (the core's
  // PC when it is not known).
  void store(std::uint32_t offset, unsigned size, std::uint32_t value,
             const BlockClock::Access& at) {
    const std::uint32_t changed = ports_.write(offset, size, value);
    if (changed == 0) return;
    route(changed, at);
  }

  // nullptr: none. The filter outlives the path or is unset first.
  void set_filter(PinFilter* filter) { filter_ = filter; }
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

  struct State {
    Ports::State ports;
    PinRouter::State router;
    LinkCost::State link_cost;
  };
  State save() const { return {ports_.save(), router_.save(), link_cost_.save()}; }
  void restore(const State& s) {
    ports_.restore(s.ports);
    router_.restore(s.router);
    link_cost_.restore(s.link_cost);
  }

 private:
  void route(std::uint32_t changed, const BlockClock::Access& at) {
    router_.route(changed, ports_, [&](chain::Line line, bool level) {
      const PinChange change{at.cycle, line, level, at.instructions, at.pc ? *at.pc : cpu_.reg(Cpu::kPc)};
      link_cost_.on_pin_change(change);
      if (filter_) [[unlikely]] {
        filter_->on_change(change, *this);
        return;
      }
      send_on(change);
    });
  }
  // To the pin listeners and the chain.
  void send_on(const PinChange& change) {
    for (auto& listener : listeners_) listener(change);
    chain_.set_line(change.line, change.level, change.cycle);
  }
  void deliver(const PinChange& change) override { send_on(change); }

  Ports ports_;
  PinRouter router_;
  LinkCost link_cost_;
  chain::DriverChain& chain_;
  const Cpu& cpu_;
  std::vector<Listener> listeners_;
  PinFilter* filter_ = nullptr;
};

}  // namespace sim
