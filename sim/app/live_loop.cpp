#include "live_loop.h"

#include <sys/ioctl.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "view/strip_view.h"

namespace boardsim {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int) { g_interrupted = 1; }

class SignalScope {
 public:
  SignalScope() {
    g_interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = &on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &previous_);
  }
  ~SignalScope() { sigaction(SIGINT, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// Below this much wall time a real-time factor says more about start-up than about the run.
constexpr double kFactorAfterWallSeconds = 1.0;

class Picture {
 public:
  Picture(std::ostream& out, const std::function<int()>& columns) : view_(out), columns_(columns) {}
  void draw(const sim::Simulator& s, std::optional<double> factor, std::string_view note) {
    const auto colours = s.board().colours(s.driver_chain().grayscale());
    const bool on = s.driver_chain().outputs_on();
    std::vector<view::Rgb> leds;
    leds.reserve(colours.size());
    for (const auto& c : colours)
      leds.push_back(on ? view::Rgb{static_cast<std::uint16_t>(c.r), static_cast<std::uint16_t>(c.g),
                                    static_cast<std::uint16_t>(c.b)}
                        : view::Rgb{0, 0, 0});
    view::Status status{s.effect(), s.seconds(), factor, s.idle(), note};
    view_.draw(leds, status, columns_());
  }
  void clear() { view_.clear(); }

 private:
  view::StripView view_;
  const std::function<int()>& columns_;
};

}  // namespace

int terminal_columns(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

RunOutcome run_loop(sim::Simulator& s, const sim::Limits& limits, const LiveOptions& options, LinkWatch& watch,
                    bool stop_when_quiet, std::ostream& out, std::ostream& err) {
  SignalScope signals;
  bool quiet_stop = false;
  // Polled after every slice of the run: Ctrl-C, and the link watch.
  const auto stop_requested = [&] {
    if (g_interrupted) return true;
    if (watch.poll()) {
      if (!options.live) err << "boardsim: " << watch.message() << std::endl;
      quiet_stop = stop_when_quiet;
    }
    return quiet_stop;
  };
  const auto outcome = [&](sim::Stop stop) {
    if (options.live && watch.fired()) err << "boardsim: " << watch.message() << std::endl;
    return RunOutcome{stop, quiet_stop && !g_interrupted};
  };
  if (!options.live && !options.paced) return outcome(s.run(limits, stop_requested, 2'000'000));

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const double sim_start = s.seconds();
  Picture picture(out, options.columns);
  const auto factor = [&]() -> std::optional<double> {
    const double wall = std::chrono::duration<double>(clock::now() - start).count();
    if (wall < kFactorAfterWallSeconds) return std::nullopt;
    return (s.seconds() - sim_start) / wall;
  };
  const auto note = [&] { return watch.fired() ? std::string_view("no frame latched for a while") : ""; };
  // The strip at once, unlit until the image latches its first frame.
  if (options.live) picture.draw(s, std::nullopt, note());
  auto last_draw = clock::now();
  sim::Stop stop = sim::Stop::kBound;
  for (;;) {
    // Slices of about 1/50 s of simulated time (MCLK changes during the set-up).
    sim::Limits slice = limits;
    const double step = 0.02 * (options.paced ? options.speed : 1.0);
    const double until = s.seconds() + step;
    slice.seconds = limits.seconds ? std::min(*limits.seconds, until) : until;
    stop = s.run(slice, stop_requested, 200'000);
    if (stop != sim::Stop::kBound && stop != sim::Stop::kInterrupted) break;
    if (stop == sim::Stop::kInterrupted || stop_requested()) {
      stop = sim::Stop::kInterrupted;
      break;
    }
    const bool outer_limit = s.limit_reached(limits).has_value();
    if (options.paced) {
      const double wall = std::chrono::duration<double>(clock::now() - start).count();
      const double ahead = (s.seconds() - sim_start) / options.speed - wall;
      if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    if (options.live && clock::now() - last_draw > std::chrono::milliseconds(33)) {
      picture.draw(s, factor(), note());
      last_draw = clock::now();
    }
    if (outer_limit) {
      stop = sim::Stop::kBound;
      break;
    }
  }
  if (options.live) {
    picture.draw(s, factor(), note());
    // An image that idles shows its last frame until the user has seen enough; the view follows
    // the terminal's width meanwhile.
    while (stop == sim::Stop::kIdle && !g_interrupted) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      picture.draw(s, std::nullopt, note());
    }
    picture.clear();
  }
  return outcome(stop);
}

}  // namespace boardsim
