#pragma once
// Chrome trace events (the JSON object form that timeline viewers open): named tracks, each a row
// of slices that nest or follow one another, on a time axis in microseconds.
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace trace {

// A moment on the axis, in microseconds, on a grid of 1/1024 µs: sums and differences of such
// values are exact, so slices that meet on the grid meet in the viewer too.
double grid_us(double seconds);

struct Slice {
  std::string name;
  double start_us;
  double end_us;
  // Shown with the slice: names and values (numbers as text are written as numbers).
  std::vector<std::pair<std::string, std::uint64_t>> counts;
  std::vector<std::pair<std::string, std::string>> texts;
};

struct Track {
  std::string name;
  std::vector<Slice> slices;  // by start; a slice inside another comes after it
};

struct Process {
  std::string name;
  std::vector<Track> tracks;
};

// Writes `processes` as {"traceEvents": [...], "displayTimeUnit": "ns"}: a process and a thread
// name for each, then their slices as complete ("X") events. Text that is not UTF-8 is written
// with replacement characters.
void write_trace(std::ostream& out, const std::vector<Process>& processes);

}  // namespace trace
