#pragma once
// A simulator run's link lines as a value change dump: one wire for each line the board uses,
// named by its role, every pin change at its simulated time in nanoseconds. An edge recorder with
// the dump's formatter: the simulator's thread only records the changes; the dump is formatted and
// written on the recorder's thread.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "edges/edge_recorder.h"
#include "sim/simulator.h"
#include "vcd/vcd_formatter.h"

namespace vcd {

class PinDump {
 public:
  // Writes the header and listens to the simulator's pins from now on. `markers` names wires of
  // the dump's own after the link lines (a fault's marker), 0 until mark() sets them.
  PinDump(sim::Simulator& simulator, std::ostream& out, const std::vector<std::string>& markers = {})
      : PinDump(simulator, out, edges::Wires(simulator.board(), markers)) {}
  // Without finish(), what was recorded is written without an end timestamp.
  PinDump(const PinDump&) = delete;
  PinDump& operator=(const PinDump&) = delete;

  // Ends the dump at the simulator's current time; returns that time in nanoseconds. Rethrows what
  // the writer threw (the stream's own errors stay in its state, as with a VcdWriter).
  std::uint64_t finish() { return recorder_.finish(); }

  // Marker wire `marker` to `level` at `cycle`, in the order of the pin changes (not before the
  // last one).
  void mark(std::size_t marker, std::uint64_t cycle, bool level) { recorder_.mark(marker, cycle, level); }

 private:
  PinDump(sim::Simulator& simulator, std::ostream& out, const edges::Wires& wires)
      : formatter_(out, wires.names), recorder_(simulator, wires, {&formatter_}) {}

  VcdFormatter formatter_;         // written to by the recorder's thread, until it has ended
  edges::EdgeRecorder recorder_;   // ends (and joins its thread) before the formatter goes
};

}  // namespace vcd
