#pragma once
// A simulator run's link lines as a value change dump: one wire for each line the board uses,
// named by its role, every pin change at its simulated time in nanoseconds.
#include <cstdint>
#include <memory>
#include <ostream>

#include "sim/simulator.h"
#include "vcd/vcd_writer.h"

namespace vcd {

class PinDump {
 public:
  // Writes the header and listens to the simulator's pins from now on.
  PinDump(sim::Simulator& simulator, std::ostream& out);
  // Ends the dump at the simulator's current time; returns that time in nanoseconds.
  std::uint64_t finish();

 private:
  sim::Simulator& simulator_;
  std::unique_ptr<VcdWriter> writer_;
};

}  // namespace vcd
