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
    call_pending_ = true;
    arrival_ = arrival_ || loop_call;
  }
  bool call_pending() const { return call_pending_; }
  // The callee of a pending call starts. Counts the pass on its arrival; true when that completes
  // `pass_limit` passes (0: none), and then the callee is held back until the next resume.
  bool callee_starts(std::uint64_t pass_limit);
  void begin_effect(std::uint32_t address, std::uint64_t cycle, double seconds, std::uint64_t frame_index);
  // Back in main: ends the open segment.
  void returned_to_main(std::uint64_t cycle, double seconds);
  void count_frame() {
    if (segment_open_) ++segments_.back().frames;
  }

  // The core was reset: the open segment ends, and the pass it was in does not count as done (the
  // show starts it again from main).
  void restart(std::uint64_t cycle, double seconds) {
    returned_to_main(cycle, seconds);
    call_pending_ = false;
    arrival_ = false;
    if (arrivals_ > 0) --arrivals_;
  }

  std::uint64_t passes_completed() const { return arrivals_ > 0 ? arrivals_ - 1 : 0; }
  const std::string& effect() const { return effect_; }
  const std::vector<EffectSegment>& segments() const { return segments_; }
  bool segment_open() const { return segment_open_; }

  struct State {
    bool call_pending;
    bool arrival;
    std::uint64_t arrivals;
    std::string effect;
    std::vector<EffectSegment> segments;
    bool segment_open;
  };
  State save() const {
    return {call_pending_, arrival_, arrivals_, effect_, segments_, segment_open_};
  }
  void restore(const State& s) {
    call_pending_ = s.call_pending;
    arrival_ = s.arrival;
    arrivals_ = s.arrivals;
    effect_ = s.effect;
    segments_ = s.segments;
    segment_open_ = s.segment_open;
  }

 private:
  const ElfImage& image_;
  MainLoop main_;
  bool call_pending_ = false;
  bool arrival_ = false;
  std::uint64_t arrivals_ = 0;
  std::string effect_ = "main";
  std::vector<EffectSegment> segments_;
  bool segment_open_ = false;
};

}  // namespace sim
