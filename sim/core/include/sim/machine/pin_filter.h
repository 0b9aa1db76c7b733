#pragma once
// A filter between the port pins and what the wire carries to the driver chain: it sees each link
// line change the firmware makes and sends on, through a PinSink, what the drivers see instead (a
// stuck line, an extra or a missing edge). Without one, every change goes straight on.
#include "sim/run/run_records.h"

namespace sim {

class PinSink {
 public:
  // A change on the wire, to the pin listeners and the chain; cycles never go back.
  virtual void deliver(const PinChange& change) = 0;

 protected:
  ~PinSink() = default;
};

class PinFilter {
 public:
  virtual void on_change(const PinChange& change, PinSink& wire) = 0;

 protected:
  ~PinFilter() = default;
};

}  // namespace sim
