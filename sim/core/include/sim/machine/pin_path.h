#pragma once
// The pin path: a store to the port page goes to the port model; the pins whose driven levels it
// changed are routed to the board's link lines, and each line change (PinChange) goes to the sinks
// the wiring attaches to the lines as the firmware drives them, to the pin listeners and to the
// sinks attached to the wire, in that order. A pin filter, when one is set, stands between the
// driven side and the rest: the listeners and the wire's sinks see what the wire carries.
#include <cstdint>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/board/board_profile.h"
#include "sim/engine/cpu.h"
#include "sim/machine/pin_filter.h"
#include "sim/machine/pin_router.h"
#include "sim/machine/pin_sinks.h"
#include "sim/machine/ports.h"
#include "sim/machine/saved_state.h"
#include "sim/run/link_cost.h"
#include "sim/run/run_records.h"
#include "sim/timing/block_clock.h"

namespace sim {

// `Driven` and `Wire` are the typed sink lists (PinSinks) of the two sides; the optional
// listeners (a value change dump, a trace, the live view) are a list of calls in between.
template <class Driven, class Wire>
class BasicPinPath : private PinSink {
 public:
  using Listener = std::function<void(const PinChange&)>;

  // `board`, `cpu` and the sinks outlive the path.
  BasicPinPath(const BoardProfile& board, const Cpu& cpu, Driven driven, Wire wire)
      : router_(board), cpu_(cpu), driven_(driven), wire_(wire) {}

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
      if (access == kNoOp) [[unlikely]] {
        route_pair(pair, toggled, at);
        return;
      }
      route_pair(pair, toggled, at.cycle, at.instructions, *at.pc);  // a listed access has its pc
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
      route_pair(pair, toggled, at);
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

 private:
  template <class Self>
  static auto parts_of(Self& self) {
    return std::tie(self.ports_, self.router_);
  }

 public:
  // Its parts' states, in the order parts_of() lists them.
  using State = std::tuple<Ports::State, PinRouter::State>;
  State save() const { return save_parts(parts_of(*this)); }
  void restore(const State& s) { restore_parts(parts_of(*this), s); }

 private:
  void route(std::uint32_t changed, const BlockClock::Access& at) {
    const std::uint32_t pc = at.pc ? *at.pc : cpu_.reg(Cpu::kPc);
    router_.route(changed, ports_, [&](chain::Line line, bool level) {
      on_line({at.cycle, line, level, at.instructions, pc});
    });
  }
  void route_pair(std::uint32_t pair, std::uint16_t toggled, const BlockClock::Access& at) {
    route_pair(pair, toggled, at.cycle, at.instructions, at.pc ? *at.pc : cpu_.reg(Cpu::kPc));
  }
  void route_pair(std::uint32_t pair, std::uint16_t toggled, std::uint64_t cycle,
                  std::uint64_t instructions, std::uint32_t pc) {
    router_.route_pair(pair, toggled, ports_, [&](chain::Line line, bool level) {
      on_line({cycle, line, level, instructions, pc});
    });
  }
  // A link line changed level. With no filter and no listener the change goes straight to the
  // wire's sinks, which read only the fields they need, so no record of it is kept in memory.
  void on_line(const PinChange& change) {
    driven_.on_pin_change(change);
    if (watched_) [[unlikely]] {
      on_watched_line(change.cycle, change.line, change.level, change.instructions, change.pc);
      return;
    }
    wire_.on_pin_change(change);
  }
  // Field by field, in registers: the common path above keeps no record.
  [[gnu::noinline]] void on_watched_line(std::uint64_t cycle, chain::Line line, bool level,
                                         std::uint64_t instructions, std::uint32_t pc) {
    const PinChange change{cycle, line, level, instructions, pc};
    if (filter_) {
      filter_->on_change(change, *this);
      return;
    }
    send_on(change);
  }
  // To the pin listeners and the wire's sinks.
  void send_on(const PinChange& change) {
    for (auto& listener : listeners_) listener(change);
    wire_.on_pin_change(change);
  }
  void deliver(const PinChange& change) override { send_on(change); }
  void update_watched() { watched_ = filter_ != nullptr || !listeners_.empty(); }

  Ports ports_;
  PinRouter router_;
  const Cpu& cpu_;
  Driven driven_;
  Wire wire_;
  std::vector<Listener> listeners_;
  PinFilter* filter_ = nullptr;
  bool watched_ = false;  // a filter or a listener is set
};

// The board's pin path as the simulator wires it: the link cost on the lines as the firmware
// drives them, the driver chain on the wire.
using PinPath = BasicPinPath<PinSinks<LinkCost>, PinSinks<chain::DriverChain>>;

}  // namespace sim
