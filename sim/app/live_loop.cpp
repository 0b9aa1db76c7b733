#include "live_loop.h"

#include <chrono>
#include <csignal>
#include <cstdio>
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

// The live picture: the view library when it is built in, otherwise one status line.
class Picture {
 public:
  explicit Picture(std::ostream& out) : out_(out)
        , view_(out)
  {
  }
  void draw(const sim::Simulator& s, double factor) {
    const auto colours = s.board().colours(s.driver_chain().grayscale());
    const bool on = s.driver_chain().outputs_on();
    std::vector<view::Rgb> leds;
    leds.reserve(colours.size());
    for (const auto& c : colours)
      leds.push_back(on ? view::Rgb{static_cast<std::uint16_t>(c.r), static_cast<std::uint16_t>(c.g),
                                    static_cast<std::uint16_t>(c.b)}
                        : view::Rgb{0, 0, 0});
    view_.draw(leds, s.effect(), s.seconds(), factor);
  }
  void clear() {
    view_.clear();
  }

 private:
  std::ostream& out_;
  view::StripView view_;
};

}  // namespace

sim::Stop run_loop(sim::Simulator& s, const sim::Limits& limits, const LiveOptions& options, std::ostream& out) {
  SignalScope signals;
  const auto interrupted = [] { return g_interrupted != 0; };
  if (!options.live && !options.paced) return s.run(limits, interrupted, 2'000'000);

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const double sim_start = s.seconds();
  Picture picture(out);
  auto last_draw = clock::now() - std::chrono::seconds(1);
  sim::Stop stop = sim::Stop::kBound;
  for (;;) {
    // Slices of about 1/50 s of simulated time (MCLK changes during the set-up).
    sim::Limits slice = limits;
    const double step = 0.02 * (options.paced ? options.speed : 1.0);
    const double until = s.seconds() + step;
    slice.seconds = limits.seconds ? std::min(*limits.seconds, until) : until;
    stop = s.run(slice, interrupted, 200'000);
    if (stop != sim::Stop::kBound && stop != sim::Stop::kInterrupted) break;
    if (g_interrupted) {
      stop = sim::Stop::kInterrupted;
      break;
    }
    const bool outer_limit = (limits.frames && s.frames() >= *limits.frames) ||
                             (limits.passes && s.has_show_loop() && s.passes_completed() >= *limits.passes) ||
                             (limits.cycles && s.cycles() >= *limits.cycles) ||
                             (limits.seconds && s.seconds() >= *limits.seconds);
    const double wall = std::chrono::duration<double>(clock::now() - start).count();
    const double simulated = s.seconds() - sim_start;
    if (options.paced) {
      const double ahead = simulated / options.speed - wall;
      if (ahead > 0) std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
    }
    if (options.live && clock::now() - last_draw > std::chrono::milliseconds(33)) {
      const double w = std::chrono::duration<double>(clock::now() - start).count();
      picture.draw(s, w > 0 ? simulated / w : 0.0);
      last_draw = clock::now();
    }
    if (outer_limit) {
      stop = sim::Stop::kBound;
      break;
    }
  }
  if (options.live) {
    const double w = std::chrono::duration<double>(clock::now() - start).count();
    picture.draw(s, w > 0 ? (s.seconds() - sim_start) / w : 0.0);
    picture.clear();
  }
  return stop;
}

}  // namespace boardsim
