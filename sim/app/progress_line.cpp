/*
 * Shows how far a run is on one terminal line, redrawn in place. update() samples the simulator,
 * notes when passes end and turns the limits into a share done; progress_text() fits that into the
 * width, and clear() wipes it. update() and clear() share the width drawn so far, so that each can
 * cover what is on screen.
 */
#include "progress_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace boardsim {
namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string format(const char* pattern, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

std::string count_against(const char* what, std::uint64_t done, std::uint64_t limit) {
  return std::string(what) + " " + std::to_string(done) + " of " + std::to_string(limit);
}

// Rounds up: 0.2 s shows as 1 s, and 61 s as 2 min.
std::string time_left(double seconds) {
  if (seconds < 60) return format("about %.0f s left", std::max(1.0, std::ceil(seconds)));
  return format("about %.0f min left", std::ceil(seconds / 60));
}

// Below this much wall time a factor or an estimate says more about start-up than about the run.
constexpr double kSettledWallSeconds = 0.5;
constexpr double kRedrawSeconds = 0.1;

}  // namespace

std::string progress_text(const Progress& p, const sim::Limits& limits, int columns) {
  // In order of importance; the last ones are left out first when the line is too wide.
  std::vector<std::string> parts;
  // Shows the pass under way: 1 completed of 3 reads "pass 2 of 3". The minimum keeps a finished
  // run at "pass 3 of 3".
  if (limits.passes)
    parts.push_back(count_against("pass", std::min(p.passes + 1, *limits.passes), *limits.passes));
  if (limits.frames) parts.push_back(count_against("frame", p.frames, *limits.frames));
  std::string time = format("t=%.3f s", p.sim_seconds);
  if (limits.seconds) time += format(" of %g s", *limits.seconds);
  parts.push_back(time);
  const bool settled = p.wall_seconds >= kSettledWallSeconds;
  // Assumes the pace so far: 10 s at a share of 0.25 leaves 10 * 0.75 / 0.25 = 30 s.
  if (settled && p.done && *p.done > 0)
    parts.push_back(time_left(p.wall_seconds * (1 - *p.done) / *p.done));
  if (settled) parts.push_back(format("%.1fx real time", p.sim_seconds / p.wall_seconds));
  std::string line;
  for (const std::string& part : parts) {
    const std::size_t gap = line.empty() ? 0 : 2;
    // Stops at the first part that does not fit, even if a later one would.
    if (static_cast<int>(line.size() + gap + part.size()) > columns) break;
    line.append(gap, ' ').append(part);
  }
  return line;
}

// One column stays free, since filling the last one can wrap the line, and \r would then return to
// the wrong row.
ProgressLine::ProgressLine(std::ostream& err, const sim::Limits& limits, int columns, bool erases)
    : err_(err),
      limits_(limits),
      columns_(std::max(1, columns - 1)),
      erases_(erases),
      start_(now_seconds()) {}

void ProgressLine::update(const sim::Simulator& s) {
  // Done before the redraw limit, so a pass that ends between two drawings is still timed.
  if (s.show().passes_completed() != passes_seen_) {
    if (passes_seen_ == 0) first_pass_end_ = s.seconds();
    passes_seen_ = s.show().passes_completed();
    last_pass_end_ = s.seconds();
  }
  const double now = now_seconds();
  if (now - last_draw_ < kRedrawSeconds) return;
  last_draw_ = now;
  Progress p{s.show().passes_completed(), s.frames().total(), s.seconds(), now - start_, std::nullopt};
  // The run ends at the first limit it reaches: the share done is the largest.
  double done = -1;
  if (limits_.frames)
    done = std::max(done, static_cast<double>(p.frames) / static_cast<double>(*limits_.frames));
  if (limits_.seconds) done = std::max(done, p.sim_seconds / *limits_.seconds);
  if (limits_.passes && passes_seen_ > 0) {
    // A pass lasts as long as the ones before it; the first one includes the set-up.
    const double pass = passes_seen_ > 1 ? (last_pass_end_ - first_pass_end_) /
                                               static_cast<double>(passes_seen_ - 1)
                                         : first_pass_end_;
    // If the first pass ended at 4 s and the third at 10 s, a pass takes 3 s; at 11.5 s the
    // partial is 0.5, and of 5 passes 3.5 / 5 = 0.7 is done. The cap keeps an overlong pass from
    // counting as complete.
    const double partial = pass > 0 ? std::min(0.99, (p.sim_seconds - last_pass_end_) / pass) : 0;
    done = std::max(
        done, (static_cast<double>(passes_seen_) + partial) / static_cast<double>(*limits_.passes));
  }
  if (done >= 0) p.done = std::min(done, 1.0);
  const std::string text = progress_text(p, limits_, columns_);
  if (erases_)
    err_ << '\r' << text << "\x1b[K" << std::flush;
  else
    err_ << '\r' << text << std::string(shown_width_ - std::min(shown_width_, text.size()), ' ')
         << std::flush;
  // Keeps the widest text, so clear() blanks enough.
  shown_width_ = std::max(shown_width_, text.size());
  shown_ = true;
}

void ProgressLine::clear() {
  if (!shown_) return;
  if (erases_)
    err_ << "\r\x1b[K" << std::flush;
  else
    err_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_ = false;
  shown_width_ = 0;
}

}  // namespace boardsim
