// Chrome trace events as written: every track named once under its process, every slice an "X"
// event on its track, slices that meet on the time grid meeting exactly, text kept valid UTF-8.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "trace/trace_events.h"

namespace {

using nlohmann::json;

json written(const std::vector<trace::Process>& processes) {
  std::ostringstream out;
  trace::write_trace(out, processes);
  return json::parse(out.str());
}

TEST(TraceEvents, NamesEachTrackOnceAndPutsEachSliceOnItsTrack) {
  const std::vector<trace::Process> processes = {
      {"show", {{"effects", {{"red", 0, 10, {}, {}}, {"blue", 10, 25, {}, {}}}},
                {"frames", {{"frame 0", 1, 2, {{"index", 0}}, {{"kind", "dc"}}}}}}},
      {"profile", {{"calls", {{"main", 0, 30, {}, {}}, {"inner", 5, 7, {}, {}}}}}}};
  const json j = written(processes);
  EXPECT_EQ(j["displayTimeUnit"], "ns");
  std::map<std::pair<int, int>, std::string> names;  // (pid, tid) -> name; tid 0: the process
  std::map<std::pair<int, int>, std::vector<json>> slices;
  for (const json& e : j["traceEvents"]) {
    const std::pair<int, int> at{e["pid"].get<int>(), e["tid"].get<int>()};
    if (e["ph"] == "M") {
      EXPECT_TRUE(names.emplace(at, e["args"]["name"].get<std::string>()).second)
          << "named twice: " << e.dump();
      EXPECT_EQ(e["name"], at.second == 0 ? "process_name" : "thread_name");
    } else {
      ASSERT_EQ(e["ph"], "X");
      ASSERT_TRUE(names.count(at)) << "a slice before its track is named: " << e.dump();
      slices[at].push_back(e);
    }
  }
  ASSERT_EQ(names.size(), 5u);
  for (std::size_t p = 0; p < processes.size(); ++p) {
    const int pid = static_cast<int>(p) + 1;
    EXPECT_EQ(names.at({pid, 0}), processes[p].name);
    for (std::size_t t = 0; t < processes[p].tracks.size(); ++t) {
      const trace::Track& track = processes[p].tracks[t];
      const std::pair<int, int> at{pid, static_cast<int>(t) + 1};
      EXPECT_EQ(names.at(at), track.name);
      ASSERT_EQ(slices[at].size(), track.slices.size()) << track.name;
      for (std::size_t s = 0; s < track.slices.size(); ++s) {
        const json& e = slices[at][s];
        EXPECT_EQ(e["name"], track.slices[s].name);
        EXPECT_EQ(e["ts"].get<double>(), track.slices[s].start_us);
        EXPECT_EQ(e["dur"].get<double>(), track.slices[s].end_us - track.slices[s].start_us);
      }
    }
  }
  const json& effect = slices[{1, 1}].at(0);
  EXPECT_FALSE(effect.contains("args")) << "none given, none written";
  const json& frame = slices[{1, 2}].at(0);
  EXPECT_EQ(frame["args"]["index"], 0);
  EXPECT_EQ(frame["args"]["kind"], "dc");
}

// Moments that are no binary fraction of a second: on the grid, a slice that starts where another
// ends starts exactly there, however far into the run, so a viewer never sees them overlap.
TEST(TraceEvents, SlicesThatMeetOnTheGridMeetExactly) {
  std::vector<trace::Slice> frames;
  double previous = trace::grid_us(0);
  for (int i = 1; i < 5000; ++i) {
    const double at = trace::grid_us(i * 0.0045937 + 3600.0 / 7);
    frames.push_back({"frame", previous, at, {}, {}});
    previous = at;
  }
  const json j = written({{"show", {{"frames", frames}}}});
  double end = 0;
  bool first = true;
  for (const json& e : j["traceEvents"]) {
    if (e["ph"] != "X") continue;
    if (!first) {
      EXPECT_EQ(e["ts"].get<double>(), end);
    }
    end = e["ts"].get<double>() + e["dur"].get<double>();
    first = false;
  }
  EXPECT_EQ(end, previous);
  EXPECT_NEAR(trace::grid_us(1.0 / 3), 1e6 / 3, 1.0 / 1024);
}

TEST(TraceEvents, TextThatIsNotUtf8IsReplacedAndTheTraceStillParses) {
  const json j = written({{"run \xff", {{"effects", {{"bad\xc3", 0, 1, {}, {{"kind", "\x80"}}}}}}}});
  const std::string replacement = "\xef\xbf\xbd";
  EXPECT_EQ(j["traceEvents"][0]["args"]["name"], "run " + replacement);
  EXPECT_EQ(j["traceEvents"][2]["name"], "bad" + replacement);
  EXPECT_EQ(j["traceEvents"][2]["args"]["kind"], replacement);
}

}  // namespace
