#pragma once
// One self-updating line on a terminal's standard error while a batch run works: how far it is
// against its limit, the simulated time, the real-time factor and an estimate of the time left.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "sim/simulator.h"

namespace boardsim {

// What the line tells, taken from the run.
struct Progress {
  std::uint64_t passes = 0;  // completed
  std::uint64_t frames = 0;
  double sim_seconds = 0;
  double wall_seconds = 0;
  // The share of the run done, 0 to 1, when it can be told.
  std::optional<double> done;
};

// The line's text, at most `columns` wide: "pass 2 of 3", "frame 1200 of 4485" or the time
// against its limit, then the simulated time, the factor and the time left, the least needed
// parts going first when it is too wide.
std::string progress_text(const Progress& progress, const sim::Limits& limits, int columns);

// Draws the line on `err` at most ten times a second, and takes it away again.
class ProgressLine {
 public:
  // Without `erases` (a terminal that knows no escape codes) a shorter line is padded with
  // spaces over the longer one before it.
  ProgressLine(std::ostream& err, const sim::Limits& limits, int columns, bool erases = true);
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Called often during the run; redraws when a tenth of a second passed since the last drawing.
  void update(const sim::Simulator& s);
  // Erases the line, leaving the cursor at the start of the empty line.
  void clear();

 private:
  std::ostream& err_;
  sim::Limits limits_;
  int columns_;
  bool erases_;
  std::size_t shown_width_ = 0;  // of the line on screen
  double start_ = 0;  // steady clock, seconds
  double last_draw_ = 0;
  bool shown_ = false;
  // The simulated moments at which the first and the latest completed pass ended.
  std::uint64_t passes_seen_ = 0;
  double first_pass_end_ = 0, last_pass_end_ = 0;
};

}  // namespace boardsim
