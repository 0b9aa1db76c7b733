#pragma once
// A simulator run's link lines as a value change dump: one wire for each line the board uses,
// named by its role, every pin change at its simulated time in nanoseconds.
//
// The simulator's thread only appends each change to a chunk; full chunks go to a second thread,
// which formats them through a VcdWriter and writes the stream. At most a few chunks are in flight:
// when the writer falls behind, the simulator waits for it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "sim/simulator.h"
#include "vcd/vcd_writer.h"

namespace vcd {

class PinDump {
 public:
  // Writes the header and listens to the simulator's pins from now on. `markers` names wires of
  // the dump's own after the link lines (a fault's marker), 0 until mark() sets them.
  PinDump(sim::Simulator& simulator, std::ostream& out, const std::vector<std::string>& markers = {});
  // Writes what was recorded (without an end timestamp) if finish() was not called.
  ~PinDump();
  PinDump(const PinDump&) = delete;
  PinDump& operator=(const PinDump&) = delete;

  // Ends the dump at the simulator's current time; returns that time in nanoseconds. Rethrows what
  // the writer threw (the stream's own errors stay in its state, as with a VcdWriter).
  std::uint64_t finish();

  // Marker wire `marker` to `level` at `cycle`, in the order of the pin changes (not before the
  // last one).
  void mark(std::size_t marker, std::uint64_t cycle, bool level) {
    append(nanoseconds_at(cycle), first_marker_ + static_cast<int>(marker), level);
  }

 private:
  // One change: time in nanoseconds << 4 | wire << 1 | level.
  using Chunk = std::vector<std::uint64_t>;

  void append(std::uint64_t time_ns, int wire, bool level) {
    chunk_.push_back(time_ns << 4 | static_cast<std::uint64_t>(wire) << 1 | (level ? 1u : 0u));
    if (chunk_.size() == chunk_.capacity()) [[unlikely]]
      hand_over();
  }
  std::uint64_t nanoseconds_at(std::uint64_t cycle) const;
  void hand_over();
  void stop_writer();
  void write_chunks();

  sim::Simulator& simulator_;
  int first_marker_ = 0;
  std::unique_ptr<VcdWriter> writer_;  // used by the writer thread only, until it has ended
  // The simulator's thread changes this on every pin change: a cache line of its own.
  alignas(64) Chunk chunk_;

  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> full_;    // for the writer, oldest first
  std::vector<Chunk> spare_;  // written, for reuse
  bool closing_ = false;
  std::exception_ptr error_;
  std::thread thread_;
};

}  // namespace vcd
