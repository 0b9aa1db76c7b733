// A trace boardsim wrote, opened offline in speedscope (build/node, installed by the bootstrap)
// under headless Chromium, the way its command line opens a file: the viewer lists every track of
// the run and, in its sandwich view of the effects, each effect with the time the summary gives
// it (so the trace's times are read as the format means them, in microseconds).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "headless_chromium.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::read_text;
using namespace std::chrono_literals;

std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kDigits[(v >> shift) & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A time as speedscope shows it ("2.19s", "406.31ms"), in microseconds.
double shown_us(double value, const std::string& unit) {
  if (unit == "s") return value * 1e6;
  if (unit == "ms") return value * 1e3;
  if (unit == "ns") return value / 1e3;
  return value;  // µs
}

TEST(TraceViewer, SpeedscopeListsTheTracksAndTheEffectsWithTheirTimes) {
  const std::string chromium = headless::find_chromium();
  ASSERT_FALSE(chromium.empty()) << "chromium is not installed (scripts/bootstrap.sh installs it)";
  const fs::path viewer = fs::path(SPEEDSCOPE_DIR) / "dist/release/index.html";
  ASSERT_TRUE(fs::exists(viewer)) << viewer << " is missing (scripts/bootstrap.sh installs it)";
  const std::string image = test_support::image_path("trio-effects");
  ASSERT_TRUE(fs::exists(image)) << image << " is not built";
  test_support::ScratchDir dir("trace_viewer_test");
  const std::string trace_path = dir.path("run.json");
  test_support::ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--seconds", "6", "--trace",
                                       trace_path, "--profile", dir.path("run.folded"), image},
                                      dir.path("boardsim.out"), dir.path("boardsim.err"));
  ASSERT_EQ(boardsim.wait(300s), 0) << read_text(dir.path("boardsim.err"));

  // What the viewer should show: the tracks, and each effect's time summed over its runs.
  const std::string trace = read_text(trace_path);
  std::map<int, std::string> processes;
  std::vector<std::string> tracks;
  std::map<std::string, double> effect_us;
  int effects_pid = 0, effects_tid = 0;
  const json parsed = json::parse(trace);
  for (const json& e : parsed.at("traceEvents")) {
    const int pid = e.at("pid"), tid = e.at("tid");
    if (e.at("ph") == "M" && tid == 0) processes[pid] = e.at("args").at("name");
    if (e.at("ph") == "M" && tid != 0) {
      tracks.push_back(processes.at(pid) + " (pid " + std::to_string(pid) + "), " +
                       e.at("args").at("name").get<std::string>() + " (tid " +
                       std::to_string(tid) + ")");
      if (e.at("args").at("name") == "effects") {
        effects_pid = pid;
        effects_tid = tid;
      }
    }
    if (e.at("ph") == "X" && pid == effects_pid && tid == effects_tid)
      effect_us[e.at("name")] += e.at("dur").get<double>();
  }
  ASSERT_EQ(tracks.size(), 4u) << "effects, frames, the link and the calls";
  ASSERT_GT(effect_us.size(), 3u);
  // The summary's effect timeline: each effect's seconds, as the run measured them.
  std::map<std::string, double> summary_us;
  std::istringstream summary(read_text(dir.path("boardsim.out")));
  bool in_timeline = false;
  for (std::string line; std::getline(summary, line);) {
    if (line.starts_with("effect timeline")) {
      in_timeline = true;
      continue;
    }
    if (in_timeline && !line.starts_with("  ")) break;
    std::istringstream words(line);
    std::string name, first_frame, runs, frames;
    double seconds = 0;
    if (in_timeline && words >> name >> first_frame >> runs >> frames >> seconds)
      summary_us[name] = seconds * 1e6;
  }
  ASSERT_FALSE(summary_us.empty()) << read_text(dir.path("boardsim.out"));

  // Loaded as speedscope's command line loads a file: a script handing it over, named in the URL.
  const std::string loader = dir.path("load.js");
  std::ofstream(loader) << "speedscope.loadFileFromBase64(\"run.json\", \"" << base64(trace)
                        << "\")";
  headless::Chromium browser(chromium, dir.dir());
  const std::string dom_path = dir.path("dom.html");
  ASSERT_EQ(browser.run({"--virtual-time-budget=20000", "--dump-dom"},
                        "file://" + viewer.string() + "#localProfilePath=" + loader +
                            "&view=sandwich",
                        dom_path, 1400, 3000),
            0)
      << read_text(dir.path("chromium.err"));
  const std::string dom = read_text(dom_path);
  EXPECT_NE(dom.find("<title>run.json - speedscope</title>"), std::string::npos) << dom;
  for (const std::string& track : tracks)
    EXPECT_NE(dom.find("title=\"" + track + "\""), std::string::npos) << track << " not listed";

  // The sandwich table's rows: total time, self time, name.
  const std::regex row(
      "<td[^>]*>([0-9.]+)(s|ms|µs|ns) \\([^)]*\\)<div(?:(?!</td>).)*</td>"
      "<td[^>]*>[^<]*<div(?:(?!</td>).)*</td><td[^>]*><span[^>]*></span>([^<]*)</td></tr>");
  std::map<std::string, double> shown;
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), row); it != std::sregex_iterator();
       ++it)
    shown[(*it)[3]] = shown_us(std::stod((*it)[1]), (*it)[2]);
  for (const auto& [effect, us] : effect_us) {
    ASSERT_TRUE(shown.count(effect)) << effect << " not in the viewer's table";
    ASSERT_TRUE(summary_us.count(effect)) << effect << " not in the summary";
    // Both shown to three digits or so.
    EXPECT_NEAR(shown[effect], summary_us[effect], summary_us[effect] * 0.01 + 1000) << effect;
  }
}

}  // namespace
