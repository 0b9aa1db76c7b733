#pragma once
// Passes of the show loop and the effect segments, told by calls out of main and returns into it:
// a pass ends each time main's loop reaches its first call again, and each call from main that
// sends frames is one segment named after the function called.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/image/elf_image.h"

namespace sim {

// One call from main into a function that sent frames (or is still running).
struct EffectSegment {
  std::string effect;
  std::uint64_t start_cycle;
  std::uint64_t end_cycle;
  double start_s;
  double end_s;
  std::uint64_t first_frame;
  std::uint64_t frames;
};

// main's extent, its show loop (the target of its last backward branch) and the first call in it.
struct MainLoop {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::optional<std::uint32_t> first_loop_call;  // address of the call instruction
  std::vector<std::uint32_t> callees;  // what main calls directly, in its order, each once

  bool contains(std::uint32_t address) const { return address >= start && address < end; }
};
MainLoop find_main_loop(const ElfImage& image);

class ShowTracker {
 public:
  explicit ShowTracker(const ElfImage& image) : image_(image), main_(find_main_loop(image)) {}

  const MainLoop& main_loop() const { return main_; }
  // Whether main has a show loop, whose passes are counted.
  bool has_loop() const { return main_.first_loop_call.has_value(); }

  // A block of main that ends in a call (`loop_call`: the show loop's first call) has run.
  void called_from_main(bool loop_call) {
    state_.call_pending = true;
    state_.arrival = state_.arrival || loop_call;
  }
  bool call_pending() const { return state_.call_pending; }
  // The callee of a pending call starts. Counts the pass on its arrival; true when that completes
  // `pass_limit` passes (0: none), and then the callee is held back until the next resume.
  bool callee_starts(std::uint64_t pass_limit);
  void begin_effect(std::uint32_t address, std::uint64_t cycle, double seconds, std::uint64_t frame_index);
  // Back in main: ends the open segment.
  void returned_to_main(std::uint64_t cycle, double seconds);
  void count_frame() {
    if (state_.segment_open) ++state_.segments.back().frames;
  }

  // The core was reset: the open segment ends, and the pass it was in does not count as done (the
  // show starts it again from main).
  void restart(std::uint64_t cycle, double seconds) {
    returned_to_main(cycle, seconds);
    state_.call_pending = false;
    state_.arrival = false;
    if (state_.arrivals > 0) --state_.arrivals;
  }

  std::uint64_t passes_completed() const { return state_.arrivals > 0 ? state_.arrivals - 1 : 0; }
  const std::string& effect() const { return state_.effect; }
  const std::vector<EffectSegment>& segments() const { return state_.segments; }
  bool segment_open() const { return state_.segment_open; }

  struct State {
    bool call_pending = false;
    bool arrival = false;  // the pending call is the show loop's first
    std::uint64_t arrivals = 0;
    std::string effect = "main";
    std::vector<EffectSegment> segments;
    bool segment_open = false;
  };
  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  const ElfImage& image_;
  MainLoop main_;
  State state_;
};

}  // namespace sim
