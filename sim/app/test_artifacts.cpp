/*
 * Collects what a scenario's run does on the link and turns it into a folder of files when the
 * scenario fails. Evidence registers with the simulator before the run and trims its record at the
 * latches, so its memory for pin changes does not grow with the number of frames. TestArtifacts is
 * used in order: prepare() for the parent folder, folders() for one distinct name per scenario,
 * then write() for a failed one. write() makes the files one after another through write_file()
 * and returns at the first problem, leaving those already written in place.
 */
#include "test_artifacts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "frame_log/frame_json.h"
#include "output_file.h"
#include "sim/image/name_text.h"
#include "timeline/timeline.h"
#include "vcd/gtkw_writer.h"
#include "vcd/vcd_writer.h"

namespace boardsim {
namespace {

// Frames kept in frames.jsonl on each side of the failure.
constexpr std::size_t kFramesKept = 20;

// Inside single quotes the shell takes everything literally except the quote itself, which is
// written by closing, adding an escaped quote and opening again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A folder name of letters, digits, '-', '_' and '.' only.
std::string safe_name(const std::string& text) {
  // Works byte by byte, so "led/on 1" becomes "led_on_1" and a character of several bytes may give
  // several underscores. The cast matters: isalnum() is undefined for negative char values.
  std::string out;
  for (const char c : text)
    out +=
        (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
  return out.empty() ? "_" : out;
}

// Nine decimals, which is down to the nanosecond for a time in seconds.
std::string number(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", v);
  return text;
}

// The viewer's order of the lines a board has: the clock, the data it shifts, then the strobes.
std::vector<chain::Line> viewer_lines(const sim::BoardProfile& board) {
  // The position of a line in this list is its signal number in the VCD file, so names and levels
  // must follow the same order.
  std::vector<chain::Line> lines;
  for (chain::Line l : {chain::Line::kShiftClock, chain::Line::kData, chain::Line::kLatch,
                        chain::Line::kBlank, chain::Line::kMode})
    if (board.lines[static_cast<std::size_t>(l)]) lines.push_back(l);
  return lines;
}

// Writes one file of the folder, complete or not at all.
template <typename Fill>
std::string write_file(const std::string& path, Fill fill) {
  // `fill` returns its problem as text, empty on success. A problem there or in close() returns
  // before commit(), so the unfinished file is not put in place. OutputError becomes text as well,
  // which gives write() one kind of error to pass on.
  try {
    OutputFile file("--artifacts", path);
    if (std::string e = fill(file.stream()); !e.empty()) return "--artifacts " + path + ": " + e;
    if (std::string e = file.close(); !e.empty()) return e;
    if (std::string e = file.commit(); !e.empty()) return e;
    return file.sync_folder();
  } catch (const OutputError& e) {
    return e.message;
  }
}

}  // namespace

// Both listeners capture `this`, so the object must stay at its address and outlive any further
// running of the simulator.
Evidence::Evidence(sim::Simulator& simulator) : samples_(simulator), show_(simulator) {
  simulator.add_pin_listener([this](const sim::PinChange& c) { changes_.push_back(c); });
  simulator.add_frame_listener([this](const sim::FrameRecord& f) { latched(f); });
}

// Keeps the last kWindowFrames latches and moves the window's start along. At the fourth latch the
// first one is taken off and becomes the start, so the window spans frames 2, 3 and 4; at the
// fifth it starts at latch 2.
void Evidence::latched(const sim::FrameRecord& frame) {
  latches_.push_back(frame.cycle);
  if (latches_.size() <= kWindowFrames) return;
  const std::uint64_t start = latches_.front();
  latches_.pop_front();
  // The window starts at the latch of the frame before its first: everything earlier goes, its
  // levels kept as the window's starting levels. The latch's own rising edge stays out.
  while (!changes_.empty() && changes_.front().cycle <= start) {
    // Changes leave oldest first, so the last one dropped for a line sets its level at the
    // window's start.
    window_.start_levels[static_cast<std::size_t>(changes_.front().line)] = changes_.front().level;
    changes_.pop_front();
  }
  window_.start_cycle = start;
  // A copy, so pin changes that come after this latch gather in changes_ without altering the
  // window until the next one.
  window_.changes.assign(changes_.begin(), changes_.end());
}

std::string TestArtifacts::prepare() const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) return "--artifacts " + folder_ + ": " + ec.message();
  // Looks at the result itself, so a path that exists as something other than a folder is refused
  // here and not at the first failing scenario.
  if (!std::filesystem::is_directory(folder_, ec))
    return "--artifacts " + folder_ + ": not a folder";
  return {};
}

std::vector<std::string> TestArtifacts::folders(
    const std::vector<std::pair<std::string, std::string>>& file_and_scenario) const {
  std::vector<std::string> out;
  out.reserve(file_and_scenario.size());
  for (const auto& [file, name] : file_and_scenario) {
    // Entry i of the result belongs to entry i of the argument. Only the stem of the file counts,
    // so a/link.yaml and b/link.yaml, each with a scenario "blink", give "link--blink" and
    // "link--blink-2". The "--" in the middle also means a name can't come out as "." or "..".
    const std::string base =
        safe_name(std::filesystem::path(file).stem().string()) + "--" + safe_name(name);
    std::string chosen = base;
    for (int n = 2; std::find(out.begin(), out.end(),
                              (std::filesystem::path(folder_) / chosen).string()) != out.end();
         ++n)
      chosen = base + "-" + std::to_string(n);
    out.push_back((std::filesystem::path(folder_) / chosen).string());
  }
  return out;
}

std::string TestArtifacts::write(const scenario::Result& r, scenario::Executor& executor,
                                 const Evidence& evidence, const std::string& dir) const {
  // The verdict must hold a failure: it is dereferenced without a test, so callers check first.
  const scenario::Failure& failure = *r.verdict.failure;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "--artifacts " + dir + ": " + ec.message();
  const sim::Simulator& s = executor.simulator();
  // The moment shown: the latch of the frame the failure is about, else where the run stopped.
  const double moment = failure.frame && *failure.frame < executor.frames().size()
                            ? executor.frames()[static_cast<std::size_t>(*failure.frame)].time_s
                            : failure.seconds;
  const auto at = [&](const char* name) { return (std::filesystem::path(dir) / name).string(); };
  const double window_start_s = s.time().seconds_at(evidence.window().start_cycle);
  // Goes through seconds_at() for both ends, then rounds the difference to whole nanoseconds: 2
  // microseconds after the window's start is 2000. The result is unsigned, so the cycle must not
  // lie before the start.
  const auto ns_in_window = [&](std::uint64_t cycle) {
    return static_cast<std::uint64_t>(
        std::llround((s.time().seconds_at(cycle) - window_start_s) * 1e9));
  };

  std::string e = write_file(at("failure.txt"), [&](std::ostream& out) {
    out << scenario::failure_line(r.file, failure) << "\n";
    if (failure.frame)
      out << "about frame " << *failure.frame << ", latched " << number(moment) << " s\n";
    out << "vcd window: link.vcd starts at " << number(window_start_s) << " s simulated (cycle "
        << evidence.window().start_cycle
        << "), the latch before its first frame; its times count from there\n";
    return std::string();
  });
  if (!e.empty()) return e;

  // The frames around the one the failure is about (up to the run's last), or up to the failure;
  // the window's among the latter.
  const auto& frames = executor.frames();
  // With a frame, up to 20 on each side are written: frame 50 gives 30 to 70, 41 lines in all.
  // Without one, a run of 100 frames gives the last 20, 80 to 99. The comparison before the
  // subtraction keeps an early focus from wrapping below zero.
  const std::size_t focus =
      failure.frame ? static_cast<std::size_t>(*failure.frame) : frames.size();
  const std::size_t first = focus > kFramesKept ? focus - kFramesKept : 0;
  const std::size_t end =
      std::min(frames.size(), failure.frame ? focus + kFramesKept + 1 : frames.size());
  e = write_file(at("frames.jsonl"), [&](std::ostream& out) {
    for (std::size_t i = first; i < end; ++i) out << frame_log::frame_line(frames[i]);
    return std::string();
  });
  if (!e.empty()) return e;

  const std::vector<chain::Line> lines = viewer_lines(s.board());
  std::vector<std::string> names;
  names.reserve(lines.size());
  for (const chain::Line l : lines) names.emplace_back(sim::line_name(l));
  // One end time for the VCD file and its save file, so the two agree on the length of the
  // recording.
  const std::uint64_t end_ns = ns_in_window(s.cycles());
  e = write_file(at("link.vcd"), [&](std::ostream& out) {
    vcd::VcdWriter writer(out, names, "board");
    // Every signal gets its level at time 0, since the recorded changes tell only what differs
    // from there on.
    for (std::size_t w = 0; w < lines.size(); ++w)
      writer.change(0, w, evidence.window().start_levels[static_cast<std::size_t>(lines[w])]);
    for (const sim::PinChange& c : evidence.window().changes) {
      const auto w =
          static_cast<std::size_t>(std::find(lines.begin(), lines.end(), c.line) - lines.begin());
      // A line the board lacks is not found, which makes w equal to lines.size(); its changes are
      // skipped.
      if (w < lines.size()) writer.change(ns_in_window(c.cycle), w, c.level);
    }
    writer.finish(end_ns);
    return std::string();
  });
  if (!e.empty()) return e;
  e = write_file(at("link.gtkw"), [&](std::ostream& out) {
    // The absolute path ties the save file to the place where the folder was written.
    vcd::write_save_file(
        out, {std::filesystem::absolute(at("link.vcd")), "board", names, end_ns, std::nullopt});
    return std::string();
  });
  if (!e.empty()) return e;

  // The timeline, a red mark and the failed step at the failure's moment.
  e = write_file(at("timeline.svg"), [&](std::ostream& out) {
    // Drawn in memory first, because the mark has to go in ahead of the closing tag before
    // anything reaches the file.
    std::ostringstream picture;
    const timeline::Result drawn = timeline::write_timeline(evidence.samples().samples(),
                                                            s.seconds(), "timeline.svg", picture);
    if (!drawn.ok()) return drawn.error;
    std::string svg = picture.str();
    const timeline::Geometry& g = drawn.geometry;
    // Maps the moment linearly onto the plot: with plot_x 100, a width of 800 and a span of 4 s, 1
    // s lands at 300. A span of zero puts the mark at the left edge and avoids the division.
    const double x = g.plot_x + (g.span_s > 0 ? moment / g.span_s : 0) * g.plot_width;
    std::ostringstream mark;
    mark << "<line x1=\"" << x << "\" y1=\"" << g.plot_y - 4 << "\" x2=\"" << x << "\" y2=\""
         << g.plot_y + g.rows * g.row_height + 4 << "\" stroke=\"#e00000\" stroke-width=\"2\"/>"
         << "<text x=\"" << x + 3 << "\" y=\"" << g.plot_y + g.rows * g.row_height + 16
         << "\" font-family=\"sans-serif\" font-size=\"11\" fill=\"#e00000\">failed: line "
         << failure.where.line << " at " << number(moment) << " s</text>\n";
    // Searching from the back finds the outermost end tag. Elements inserted just before it are
    // painted last, so the mark lies over the picture.
    const std::size_t end = svg.rfind("</svg>");
    if (end == std::string::npos) return std::string("the timeline has no end tag");
    svg.insert(end, mark.str());
    out << svg;
    return std::string();
  });
  if (!e.empty()) return e;

  e = write_file(at("show.html"), [&](std::ostream& out) {
    return evidence.show().write_page(s, sim::valid_utf8(r.scenario), out);
  });
  if (!e.empty()) return e;
  e = write_file(at("at-failure.html"), [&](std::ostream& out) {
    // Rounded up to the microsecond: at the moment of the failure, never before the latch of its
    // frame.
    char t[32];
    // For 1.2345671 s this gives 1.234568, where plain rounding would give 1.234567 and land
    // before the moment.
    std::snprintf(t, sizeof t, "%.6f", std::ceil(moment * 1e6) / 1e6);
    // A relative address, so the page still finds its neighbour when the whole folder is moved.
    const std::string url = std::string("show.html#t=") + t;
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        << "<meta http-equiv=\"refresh\" content=\"0; url=" << url << "\">"
        << "<title>failure</title></head><body><a href=\"" << url << "\">" << url
        << "</a></body></html>\n";
    return std::string();
  });
  if (!e.empty()) return e;

  e = write_file(at("reproduce.sh"), [&](std::ostream& out) {
    std::error_code ignored;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    const std::filesystem::path here = std::filesystem::current_path(ignored);
    // The scenario file may be named by a relative path, so the script first goes back to the
    // folder this run was started in. "$@" is left for the script's own shell to expand, passing
    // extra options on.
    out << "#!/bin/sh\n# Runs the failed scenario again: the same run, the same verdict (more "
           "options: \"$@\", e.g. --gdb 3333).\n"
        << "cd " << shell_quoted(here.string()) << " || exit 2\n"
        << "exec " << shell_quoted(program.string()) << " test " << shell_quoted(r.file)
        << " --scenario " << shell_quoted(r.scenario) << " \"$@\"\n";
    return std::string();
  });
  if (!e.empty()) return e;
  // Done once the file is in place under its final name, as the path is what chmod() works on.
  if (::chmod(at("reproduce.sh").c_str(), 0755) != 0)
    return "--artifacts " + at("reproduce.sh") + ": " + std::strerror(errno);
  return {};
}

}  // namespace boardsim
