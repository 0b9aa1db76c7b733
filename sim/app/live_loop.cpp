#include "live_loop.h"

#include <sys/ioctl.h>

#include <chrono>
#include <thread>
#include <vector>

#include "display_name.h"
#include "view/strip_view.h"

namespace boardsim {
namespace {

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
    const std::string effect = display_name(s.effect());
    view::Status status{effect, s.seconds(), factor, s.idle(), note};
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
                    bool stop_when_quiet, const std::function<bool()>& stop_requested, std::ostream& out,
                    std::ostream& err) {
  bool quiet_stop = false;
  // Polled after every slice of the run: the caller's stop (a signal), and the link watch.
  const auto should_stop = [&] {
    if (stop_requested()) return true;
    if (watch.poll()) {
      if (!options.live) err << "boardsim: " << watch.message() << std::endl;
      quiet_stop = stop_when_quiet;
    }
    return quiet_stop;
  };
  const auto outcome = [&](sim::Stop stop) {
    if (options.live && watch.fired()) err << "boardsim: " << watch.message() << std::endl;
    return RunOutcome{stop, quiet_stop && !stop_requested()};
  };
  if (!options.live && !options.paced) return outcome(s.run(limits, should_stop, 2'000'000));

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
    stop = s.run(slice, should_stop, 200'000);
    if (stop != sim::Stop::kBound && stop != sim::Stop::kInterrupted) break;
    if (stop == sim::Stop::kInterrupted || should_stop()) {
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
    while (stop == sim::Stop::kIdle && !stop_requested()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      picture.draw(s, std::nullopt, note());
    }
    picture.clear();
  }
  return outcome(stop);
}

}  // namespace boardsim
