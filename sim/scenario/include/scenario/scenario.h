#pragma once
// A scenario file as read: the image it runs, its board and bound, and its scenarios, each a list
// of steps in the show's terms. Every step keeps where it stands in the file, for its verdict.
//
// A new kind of step is one more alternative of Step::Action, one entry in the reader's step table
// (reader.cpp) and one overload of the executor's perform() (executor.cpp).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/board/board_profile.h"

namespace scenario {

// A place in a scenario file, from 1.
struct Where {
  int line = 0;
  int column = 0;
};

// A bound on a number: exact, at least, at most, within a range, or about a value with a
// tolerance. `text` says it as the file did, for verdicts ("≥ 4000", "2.19 s ± 1 %").
struct Check {
  double low;
  double high;
  std::string text;
  bool holds(double value) const { return value >= low && value <= high; }
};

// One colour value of one LED, or all three.
struct LedCheck {
  int led = 0;
  std::array<std::optional<Check>, 3> colour;  // indexed by sim::Colour
};

// Where a look at the LEDs is taken: now, after frame N latched, or at a moment.
struct Moment {
  std::optional<std::uint64_t> frame;
  std::optional<double> seconds;
};

// Move on: to the next start of an effect, to the latch of frame N (its index, from 0), to a
// moment, or until the image idles; bounded by `within` seconds from the step's start.
struct RunTo {
  enum class Target { kEffect, kFrame, kTime, kIdle };
  Target target = Target::kTime;
  std::string effect;
  std::uint64_t frame = 0;
  double seconds = 0;
  std::optional<double> within;
};

// Move on until the LEDs show what `condition` asks, failing at `within`.
struct WaitUntil {
  LedCheck condition;
  double within = 0;
};

struct ExpectLed {
  LedCheck check;
  Moment at;
};

// The effect on show now (or the next to start) and those after it, in this order.
struct ExpectOrder {
  std::vector<std::string> effects;
  std::optional<double> within;
};

// The effect's current or next play, run to its end: its length and its frames.
struct ExpectEffect {
  std::string effect;
  std::optional<Check> duration;  // seconds
  std::optional<Check> frames;
  std::optional<double> within;
};

// The link lines' levels now; a line not named is not looked at.
struct ExpectLink {
  std::array<std::optional<bool>, chain::kLineCount> level;
};

struct ExpectNoFault {};

struct ExpectStack {
  std::uint32_t at_most = 0;  // bytes of the painted stack region reached
};

// The image idles now, or within `within` seconds.
struct ExpectIdle {
  std::optional<double> within;
};

// Every frame latched so far equals the log's frame of the same index; once the image idles the
// log must end there too.
struct ExpectGolden {
  std::string log;  // as resolved against the scenario file's folder
  bool timing = false;
  std::uint64_t tolerance = 0;
};

// The link's usual cost of a bit, edge to edge: [bit][0 instructions, 1 cycles].
struct ExpectPace {
  std::array<std::array<std::optional<Check>, 2>, 2> cost;
};

// The show recovers from the scenario's injected faults: by now every LED shows as in the
// fault-free run again, and has since the frame it recovered at; `frames` and `seconds` bound how
// long after the first fault that was.
struct ExpectRecovery {
  std::optional<Check> frames;
  std::optional<Check> seconds;
};

struct Step {
  Where where;
  std::string text;  // the step in one line, as the verdict names it
  using Action = std::variant<RunTo, WaitUntil, ExpectLed, ExpectOrder, ExpectEffect, ExpectLink,
                              ExpectNoFault, ExpectStack, ExpectIdle, ExpectGolden, ExpectPace,
                              ExpectRecovery>;
  Action action;
};

struct Scenario {
  std::string name;
  Where where;
  // Faults injected into the run from its start, as --inject specs; the run is judged against
  // the image's fault-free run.
  std::vector<std::string> inject;
  std::vector<Step> steps;
};

struct ScenarioFile {
  std::string path;   // as given on the command line
  std::string image;  // resolved against the file's folder
  sim::BoardKind board = sim::BoardKind::kTrio;
  double seconds = 60;  // no scenario runs beyond this much simulated time
  std::vector<Scenario> scenarios;
};

}  // namespace scenario
