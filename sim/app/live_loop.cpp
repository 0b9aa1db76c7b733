/*
 * Drives a simulator until a limit, a stop or the user ends the run. Without a live view or pacing
 * the simulator gets the full limits in one call, with an optional progress line; otherwise it
 * runs in short slices, between which keys are read, the pace is kept and the strip is redrawn.
 * Both ways poll one closure that joins the caller's stop with the link watch, and the outcome
 * tells these two apart. A compared run takes a shorter path of its own through
 * compare::run_compared().
 */
#include "live_loop.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compare/compare_run.h"
#include "app/display_name.h"
#include "progress_line.h"
#include "terminal_keys.h"
#include "view/strip_view.h"

namespace boardsim {
namespace {

// Below this much wall time a real-time factor says more about start-up than about the run.
constexpr double kFactorAfterWallSeconds = 1.0;
// The speeds + and - step through: halving or doubling, within these.
constexpr double kSlowest = 1.0 / 64, kFastest = 64;

constexpr const char* kKeys = "q quits  space pauses  +/- speed";
constexpr const char* kUnpacedKeys = "q quits  space pauses";  // --fast: no pace to change
constexpr const char* kIdleKeys = "q quits";

class Picture {
 public:
  Picture(sim::Simulator& s, std::ostream& out, const std::function<int()>& columns)
      : view_(out,
              view::colours_for(std::getenv("NO_COLOR"), std::getenv("TERM"),
                                std::getenv("COLORTERM")),
              view::cursor_moves(std::getenv("TERM"))),
        columns_(columns),
        shown_effect_(std::make_shared<std::string>(s.show().effect())) {
    // The view names the effect that sent the frame on show, as the frame log does; the listener
    // shares the name, so it may outlive this picture.
    s.add_frame_listener([name = shown_effect_](const sim::FrameRecord& f) {
      // Other kinds of frame leave the name alone, so it stays with the grayscale values on show.
      if (f.kind == chain::FrameKind::kGrayscale) *name = f.effect;
    });
  }
  void draw(const sim::Simulator& s, view::Status status) {
    const auto colours = s.board().colours(s.driver_chain().grayscale());
    // With the outputs off every LED is drawn black, whatever grayscale values the chain holds.
    const bool on = s.driver_chain().outputs_on();
    std::vector<view::Rgb> leds;
    leds.reserve(colours.size());
    for (const auto& c : colours)
      leds.push_back(on ? view::Rgb{static_cast<std::uint16_t>(c.r), static_cast<std::uint16_t>(c.g),
                                    static_cast<std::uint16_t>(c.b)}
                        : view::Rgb{0, 0, 0});
    // Before the first frame the function running is named.
    const std::string effect =
        display_name(s.frames().of(chain::FrameKind::kGrayscale) > 0 ? *shown_effect_ : s.show().effect());
    status.effect = effect;
    status.sim_seconds = s.seconds();
    status.idle = s.idle_reason().has_value();
    // status.speed is set only for a paced run, so the speed keys are offered only where they
    // work.
    status.keys = s.idle_reason() ? kIdleKeys : status.speed ? kKeys : kUnpacedKeys;
    view_.draw(leds, status, columns_());
  }
  void clear() { view_.clear(); }

 private:
  view::StripView view_;
  // Refers to the function inside the caller's LiveOptions, which must outlive the picture.
  const std::function<int()>& columns_;
  std::shared_ptr<std::string> shown_effect_;
};

}  // namespace

int terminal_columns(int fd) {
  winsize ws{};
  // A failed query, as when fd is not a terminal, or a reported width of 0 gives 80 columns.
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

namespace {

RunOutcome run_held(sim::Simulator& s, const sim::Limits& limits, const LiveOptions& options,
                    sim::LinkWatch& watch, bool stop_when_quiet, const std::function<bool()>& outside_stop,
                    std::ostream& out, std::ostream& err) {
  bool quiet_stop = false;
  ProgressLine* progress_line = nullptr;  // taken away before a message on `err`
  // Polled after every slice of the run: the caller's stop (a signal, a failed output), and the
  // link watch.
  const auto stop_requested = [&] {
    if (outside_stop()) return true;
    if (watch.poll()) {
      if (progress_line) progress_line->clear();
      // A live view occupies the terminal, so there the message waits for outcome(), after the
      // picture is cleared.
      if (!options.live) err << "boardsim: " << watch.message() << std::endl;
      // When quiet runs are not to be stopped, the message is all that happens and the run goes
      // on.
      quiet_stop = stop_when_quiet;
    }
    return quiet_stop;
  };
  const auto outcome = [&](sim::Stop stop) {
    if (options.live && watch.fired()) err << "boardsim: " << watch.message() << std::endl;
    // The caller's own stop wins: if both hold, the run is not reported as ended by the quiet
    // link.
    return RunOutcome{stop, quiet_stop && !outside_stop()};
  };
  if (!options.live && !options.paced) {
    if (!options.progress) return outcome(s.run(limits, stop_requested, 2'000'000));
    ProgressLine progress(err, limits, terminal_columns(STDERR_FILENO),
                          view::cursor_moves(std::getenv("TERM")));
    progress_line = &progress;
    const auto stop_or_draw = [&] {
      if (stop_requested()) return true;
      progress.update(s);
      return false;
    };
    const sim::Stop stop = s.run(limits, stop_or_draw, 2'000'000);
    progress.clear();
    progress_line = nullptr;
    return outcome(stop);
  }

  using clock = std::chrono::steady_clock;
  // Pacing and the factor count from the last start, resume or change of speed.
  auto start = clock::now();
  double sim_start = s.seconds();
  double speed = options.speed;
  bool paused = false, quit = false;
  // Without this, a 10 s pause would count as wall time, and the run would go unpaced until it had
  // caught up those 10 s.
  const auto rebase = [&] {
    start = clock::now();
    sim_start = s.seconds();
  };
  std::optional<Picture> picture;
  std::optional<TerminalKeys> keys;
  if (options.live) {
    picture.emplace(s, out, options.columns);
    keys.emplace(STDIN_FILENO);
  }
  const auto handle_keys = [&] {
    if (!keys) return;
    for (const char k : keys->typed()) {
      // Ctrl-C comes in as the character 0x03 when the terminal does not turn it into a signal.
      if (k == 'q' || k == 'Q' || k == '\x03') quit = true;
      if (k == ' ' && !s.idle_reason()) {
        paused = !paused;
        rebase();
      }
      // From speed 1, six presses reach the top of 64; six of - reach 1/64.
      if ((k == '+' || k == '=') && options.paced) speed = std::min(kFastest, speed * 2);
      if (k == '-' && options.paced) speed = std::max(kSlowest, speed / 2);
      // The pace divides all simulated time since the base by the current speed. After 10 s at
      // speed 1, a change to 2 without a new base would ask for 5 s of wall time where 10 have
      // passed.
      if (k == '+' || k == '=' || k == '-') rebase();
    }
  };
  const auto status = [&](bool with_factor) {
    view::Status st;
    if (options.paced) st.speed = speed;
    st.paused = paused;
    const double wall = std::chrono::duration<double>(clock::now() - start).count();
    // For example, 3 s simulated in 2 s of wall time gives 1.5; below the threshold the factor
    // stays unset.
    if (with_factor && wall >= kFactorAfterWallSeconds)
      st.realtime_factor = (s.seconds() - sim_start) / wall;
    st.note = watch.fired() ? std::string_view("no frame latched for a while") : "";
    return st;
  };
  // The strip at once, unlit until the image latches its first frame.
  if (picture) picture->draw(s, status(false));
  auto last_draw = clock::now();
  sim::Stop stop = sim::Stop::kBound;
  for (;;) {
    handle_keys();
    if (quit) {
      stop = sim::Stop::kInterrupted;
      break;
    }
    if (paused) {
      // s.run() is not called while paused, so the stop and the link watch have to be polled here.
      if (stop_requested()) {
        stop = sim::Stop::kInterrupted;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (clock::now() - last_draw > std::chrono::milliseconds(100)) {
        // No check for a picture is needed: only a key can pause, and keys are read only in a live
        // run, which has one.
        picture->draw(s, status(false));
        last_draw = clock::now();
      }
      continue;
    }
    // Slices of about 1/50 s of simulated time (MCLK changes during the set-up).
    sim::Limits slice = limits;
    // Scaling by the speed keeps a slice near 20 ms of wall time: at speed 2 it is 0.04 s
    // simulated, played in 0.02 s.
    const double step = 0.02 * (options.paced ? speed : 1.0);
    const double until = s.seconds() + step;
    // The earlier of the two ends counts, so the last slice does not run past the caller's time
    // limit.
    slice.seconds = limits.seconds ? std::min(*limits.seconds, until) : until;
    stop = s.run(slice, stop_requested, 200'000);
    // What remains after this is a bound, perhaps only the slice's own, or an interruption; an
    // idle image, a fault or a breakpoint ends the loop at once.
    if (stop != sim::Stop::kBound && stop != sim::Stop::kInterrupted) break;
    if (stop == sim::Stop::kInterrupted || stop_requested()) {
      stop = sim::Stop::kInterrupted;
      break;
    }
    // The slice's time bound also reports kBound, so the caller's limits are asked separately. The
    // loop leaves only further down, so that the last slice is still paced.
    const bool outer_limit = s.limit_reached(limits).has_value();
    if (options.paced) {
      const double wall = std::chrono::duration<double>(clock::now() - start).count();
      // If 0.04 s simulated at speed 2 took 0.005 s to compute, 0.015 s is slept. A negative value
      // means the run is behind; it then goes on without sleeping until it has caught up.
      const double ahead = (s.seconds() - sim_start) / speed - wall;
      if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    // Redraws are held to about 30 a second, however short the slices are.
    if (picture && clock::now() - last_draw > std::chrono::milliseconds(33)) {
      picture->draw(s, status(true));
      last_draw = clock::now();
    }
    if (outer_limit) {
      stop = sim::Stop::kBound;
      break;
    }
  }
  if (picture) {
    picture->draw(s, status(true));
    // An image that idles shows its last frame until the user has seen enough; the view follows
    // the terminal's width meanwhile.
    while (stop == sim::Stop::kIdle && !outside_stop() && !quit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Only quitting has an effect here: an idle image cannot be paused, and `stop` stays kIdle
      // when the user leaves.
      handle_keys();
      picture->draw(s, status(false));
    }
    // Has to come before outcome(), which may write the link watch's message to the same terminal.
    picture->clear();
  }
  return outcome(stop);
}

}  // namespace

RunOutcome run_loop(sim::Simulator& s, const sim::Limits& limits, const LiveOptions& options,
                    sim::LinkWatch& watch, bool stop_when_quiet, const std::function<bool()>& stop_requested,
                    std::ostream& out, std::ostream& err) {
  return run_held(s, limits, options, watch, stop_when_quiet, stop_requested, out, err);
}

ComparedOutcome run_compare_loop(sim::Simulator& s, const sim::Limits& limits,
                                 compare::Comparison& comparison, bool check_end, sim::LinkWatch& watch,
                                 bool stop_when_quiet, const std::function<bool()>& stop_requested,
                                 std::ostream& err) {
  bool quiet_stop = false;
  const auto should_stop = [&] {
    if (stop_requested()) return true;
    if (watch.poll()) {
      // There is no live view or progress line on this path, so the message can go out at once.
      err << "boardsim: " << watch.message() << std::endl;
      quiet_stop = stop_when_quiet;
    }
    return quiet_stop;
  };
  // The comparison drives the simulator itself and is given the joined stop check to poll.
  compare::ComparedRun run = compare::run_compared(s, limits, comparison, check_end, should_stop);
  // As in run_held(), a stop asked for by the caller takes precedence over the quiet link.
  return {RunOutcome{run.stop, quiet_stop && !stop_requested()}, std::move(run.difference)};
}

}  // namespace boardsim
