#pragma once
// The pin path: a store to the port page goes to the port model; the pins whose driven levels it
// changed are routed to the board's link lines, and each line change (PinChange) goes to the
// link's cost, to the pin listeners and to the driver chain, in that order.
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/block_clock.h"
#include "sim/board_profile.h"
#include "sim/cpu.h"
#include "sim/link_cost.h"
#include "sim/pin_router.h"
#include "sim/ports.h"
#include "sim/run_records.h"
#include "sim/saved_state.h"

namespace sim {

class PinPath {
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
    router_.route(changed, ports_, [&](chain::Line line, bool level) {
      const PinChange change{at.cycle, line, level, at.instructions, at.pc ? *at.pc : cpu_.reg(Cpu::kPc)};
      link_cost_.on_pin_change(change);
      for (auto& listener : listeners_) listener(change);
      chain_.set_line(line, level, at.cycle);
    });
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

  Ports ports_;
  PinRouter router_;
  LinkCost link_cost_;
  chain::DriverChain& chain_;
  const Cpu& cpu_;
  std::vector<Listener> listeners_;
};

}  // namespace sim
