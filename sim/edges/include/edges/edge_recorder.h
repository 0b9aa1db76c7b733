#pragma once
// Records a simulator run's link-line changes for one or more edge formatters on a thread of its
// own. The wires are the lines the board uses, named by role, then any marker wires the caller
// adds (a fault's marker); each starts at 0 at time 0.
//
// The simulator's thread pays for an edge with one 64-bit word in a block: the cycle, the wire and
// the level, no conversion to time and no lock, stored without fetching the block's memory into its
// cache. The clock's time base is noted in the block only when it changed (the firmware sets MCLK
// up, a restore), so the recorder's thread turns cycles into nanoseconds exactly as the simulator
// would have at that edge. Full blocks go to the thread, which
// converts each block once and hands it to every formatter in turn. At most a few blocks are in
// flight: when the formatters fall behind, the simulator waits for them.
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <array>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "edges/edge_formatter.h"
#include "sim/simulator.h"

namespace edges {

// The wires of a recording of `board`, in their order: its link lines (as line_name() calls them)
// in the order of chain::Line, then `markers`.
struct Wires {
  Wires(const sim::BoardProfile& board, const std::vector<std::string>& markers);

  std::vector<std::string> names;
  std::array<int, chain::kLineCount> of_line{};  // a line's wire, or -1: the board leaves it unused
  std::size_t first_marker = 0;
};

class EdgeRecorder {
 public:
  // The wires a recorder of its wiring's kind can carry (markers included).
  static constexpr std::size_t kMaxWires = 16;

  // Listens to `simulator`'s pins from now on and starts the thread. `wires` must have been made
  // for this simulator's board, with at most kMaxWires (std::invalid_argument otherwise).
  // `formatters` outlive the recorder; every one of them is given every edge. The simulator keeps
  // the listener: the recorder outlives the simulator's runs.
  EdgeRecorder(sim::Simulator& simulator, const Wires& wires, std::vector<EdgeFormatter*> formatters);
  // Hands the formatters what was recorded (without finish()) if finish() was not called.
  ~EdgeRecorder();
  EdgeRecorder(const EdgeRecorder&) = delete;
  EdgeRecorder& operator=(const EdgeRecorder&) = delete;

  // Marker wire `marker` to `level` at `cycle`, in the order of the pin changes (at a time not
  // before the last edge's; the cycle may be from before the latest change of MCLK). After
  // finish(), nothing.
  // @pre marker < the number of markers: std::out_of_range otherwise.
  void mark(std::size_t marker, std::uint64_t cycle, bool level) {
    if (next_ == nullptr) return;
    if (first_marker_ + marker >= wire_count_)
      throw std::out_of_range("edge recorder: no marker " + std::to_string(marker));
    record(cycle, static_cast<std::uint32_t>(first_marker_ + marker), level);
  }

  // Ends the recording at the simulator's current time: every formatter's finish() with it, on the
  // thread, which then ends. Returns that time in nanoseconds; rethrows the first error a formatter
  // threw. Called once; nothing is recorded after it.
  std::uint64_t finish();

 private:
  // A word: cycle << kCycleShift | wire << 1 | level.
  static constexpr unsigned kCycleShift = 5;
  // Where the time base changed: from word `at` of its block on, cycles count from `state`.
  struct ClockNote {
    std::size_t at;
    sim::TimeBase::State state;
  };
  struct Block {
    std::vector<std::uint64_t> words;  // kBlockWords of room, the first `count` recorded
    std::size_t count = 0;
    std::vector<ClockNote> clocks;
    bool last = false;  // the recording ends after it, at end_ns
    std::uint64_t end_ns = 0;
  };

  // The rare turns (a new time base, a full block) end the common path, so that it keeps nothing
  // across a call.
  void record(std::uint64_t cycle, std::uint32_t wire, bool level) {
    const std::uint64_t word = cycle << kCycleShift | std::uint64_t{wire} << 1 | (level ? 1u : 0u);
    const sim::TimeBase::State& now = time_.save();
    if (now.base_cycle != clock_.base_cycle || now.mclk_hz != clock_.mclk_hz ||
        std::bit_cast<std::uint64_t>(now.base_s) != std::bit_cast<std::uint64_t>(clock_.base_s))
        [[unlikely]] {
      record_with_new_clock(word);
      return;
    }
    std::uint64_t* const at = next_;
    store_word(at, word);
    next_ = at + 1;
    if (at + 1 == end_) [[unlikely]]
      hand_over();
  }
  // A word into the block, past the caches where the processor can: a recycled block's lines are
  // in the cache of the core that formatted it, and fetching each line back before writing it cost
  // the simulator's thread more than the rest of the recording together. The stores are ordered
  // before the hand-over by close_block().
  static void store_word(std::uint64_t* at, std::uint64_t word) {
#if defined(__x86_64__)
    _mm_stream_si64(reinterpret_cast<long long*>(at), static_cast<long long>(word));
#else
    *at = word;
#endif
  }
  void record_with_new_clock(std::uint64_t word);
  void hand_over();
  void close_block();
  void send(Block block);
  void take_fresh_block();
  void stop(bool finished, std::uint64_t end_ns);
  void run_thread();
  void deliver(const Block& block);
  double seconds_at(const sim::TimeBase& time, std::uint64_t cycle) const;
  void change_clock(sim::TimeBase& time, const sim::TimeBase::State& next);

  const sim::TimeBase& time_;
  const sim::Simulator& simulator_;
  std::array<int, chain::kLineCount> wire_of_{};
  std::size_t first_marker_ = 0;
  std::size_t wire_count_ = 0;
  std::vector<EdgeFormatter*> formatters_;

  // The simulator's thread changes these on every edge: a cache line of their own.
  alignas(64) std::uint64_t* next_ = nullptr;
  std::uint64_t* end_ = nullptr;
  sim::TimeBase::State clock_;  // the time base as the block in hand last noted it
  Block block_;                 // in hand: its words up to next_ are recorded

  // The thread's own, while it runs.
  std::vector<Edge> edges_;
  std::vector<std::exception_ptr> errors_;  // one for each formatter: what it threw
  sim::TimeBase::State thread_clock_;               // at the end of the last block delivered
  std::vector<sim::TimeBase::State> earlier_clocks_;  // the ones before it, oldest first

  alignas(64) std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Block> full_;    // for the thread, oldest first
  std::vector<Block> spare_;  // delivered, for reuse
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace edges
