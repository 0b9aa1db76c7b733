#pragma once
// A fixed list of typed sinks of link-line changes, as the board wiring attaches them to the pin
// path. Each change goes to every sink in the list's order through take_pin_change(); the calls
// are inline and none is virtual, so a field of the change that no sink reads is never worked out.
#include <tuple>

#include "chain/driver_chain.h"
#include "sim/run/run_records.h"

namespace sim {

// A sink is a model with on_pin_change(const PinChange&).
template <class Sink>
void take_pin_change(Sink& sink, const PinChange& change) {
  sink.on_pin_change(change);
}
// The driver chain takes the lines the wire carries as its inputs.
inline void take_pin_change(chain::DriverChain& chain, const PinChange& change) {
  chain.set_line(change.line, change.level, change.cycle);
}

// The sinks outlive the list.
template <class... Sinks>
class PinSinks {
 public:
  explicit PinSinks(Sinks&... sinks) : sinks_(sinks...) {}
  void on_pin_change(const PinChange& change) const {
    std::apply([&](Sinks&... sink) { (take_pin_change(sink, change), ...); }, sinks_);
  }

 private:
  std::tuple<Sinks&...> sinks_;
};

}  // namespace sim
