#pragma once
// What a run produces and how it is bounded: pin changes, latched frames, faults, why a run
// stopped, why an image idles, and the run's limits with the one answer to which of them was
// reached.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/driver_chain.h"

namespace sim {

struct PinChange {
  std::uint64_t cycle;
  chain::Line line;
  bool level;
  std::uint64_t instructions;  // instructions retired up to and including the storing instruction
  std::uint32_t pc;            // address of the storing instruction
};

struct FrameRecord {
  std::uint64_t index;
  std::uint64_t cycle;
  double time_s;
  chain::FrameKind kind;
  std::vector<int> values;  // channel order
  std::string effect;
};

struct Fault {
  std::string cause;
  std::uint32_t pc;
  std::string where;  // symbol of the PC
};

enum class Stop {
  kBound,  // a frame, pass, cycle or time limit was reached
  kIdle,   // the program idles: a branch to itself (the exit loop) or WFI
  kFault,  // see fault()
  kBreakpoint,
  kWatchpoint,  // after the instruction that accessed a watched range; see Simulator::watch_hit()
  kStep,
  kInterrupted,  // the stop predicate returned true
};

enum class WatchKind { kWrite, kRead, kAccess };

struct WatchHit {
  WatchKind kind;         // the watchpoint's kind
  std::uint32_t address;  // the first watched byte the access touched
};

std::string_view stop_name(Stop stop);

// How an image idles, and where.
struct IdleReason {
  enum class Kind { kSelfBranch, kWfi };
  Kind kind;
  std::uint32_t pc;
  std::string where;  // symbol of the PC

  // "branch to itself at WHERE", "sleeps in WFI with no interrupt enabled at WHERE".
  std::string how() const;
  // "idles in a branch to itself at WHERE", or how() for WFI.
  std::string text() const;
};

struct Limits {
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> passes;
  std::optional<std::uint64_t> cycles;
  std::optional<double> seconds;
};

enum class Limit { kFrames, kPasses, kCycles, kSeconds };

// Where a run stands, as the limits measure it.
struct RunPosition {
  std::uint64_t frames;
  std::optional<std::uint64_t> passes;  // none: the image has no show loop
  std::uint64_t cycles;
  double seconds;
};

// The first limit (in the order of Limit) that `at` has reached, if any.
std::optional<Limit> limit_reached(const Limits& limits, const RunPosition& at);

}  // namespace sim
