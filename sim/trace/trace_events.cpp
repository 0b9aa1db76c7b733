#include "trace/trace_events.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace trace {

double grid_us(double seconds) { return std::round(seconds * 1e6 * 1024) / 1024; }

namespace {

std::string dumped(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json name_event(const char* kind, int pid, int tid, const std::string& name) {
  return {{"name", kind}, {"ph", "M"}, {"pid", pid}, {"tid", tid}, {"args", {{"name", name}}}};
}

}  // namespace

void write_trace(std::ostream& out, const std::vector<Process>& processes) {
  // An event a line, so that a large trace is never one string in memory.
  out << "{\"displayTimeUnit\":\"ns\",\"traceEvents\":[\n";
  bool first = true;
  const auto emit = [&](const nlohmann::json& event) {
    out << (first ? "" : ",\n") << dumped(event);
    first = false;
  };
  for (std::size_t p = 0; p < processes.size(); ++p) {
    const int pid = static_cast<int>(p) + 1;
    emit(name_event("process_name", pid, 0, processes[p].name));
    for (std::size_t t = 0; t < processes[p].tracks.size(); ++t) {
      const Track& track = processes[p].tracks[t];
      const int tid = static_cast<int>(t) + 1;
      emit(name_event("thread_name", pid, tid, track.name));
      for (const Slice& s : track.slices) {
        nlohmann::json event = {{"name", s.name}, {"ph", "X"}, {"pid", pid}, {"tid", tid},
                                 {"ts", s.start_us}, {"dur", s.end_us - s.start_us}};
        // No arguments, no "args": a viewer may show even an empty one beside the name.
        for (const auto& [key, value] : s.counts) event["args"][key] = value;
        for (const auto& [key, value] : s.texts) event["args"][key] = value;
        emit(event);
      }
    }
  }
  out << "\n]}\n";
}

}  // namespace trace
