// The `monitor` commands of the simulator's debugger target.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "gdb/debug_adapter.h"

namespace sim {
namespace {

constexpr const char* kHelp =
    "boardsim monitor commands:\n"
    "  monitor info          cycle, instructions, simulated time, frame, effect, the last frame's "
    "LEDs\n"
    "  monitor frame N       run to the latch of frame N (N frames latched)\n"
    "  monitor effect NAME   run to the first call of the effect NAME from main\n"
    "  monitor time S        run to S seconds of simulated time\n"
    "  monitor reset         back to the board at reset; going forward replays the run\n"
    "  monitor help          this list\n"
    "After a command that runs, `maintenance flush register-cache` shows gdb where the core now "
    "is.\n";

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::optional<std::uint64_t> tighter(std::optional<std::uint64_t> a, std::uint64_t b) {
  return a ? std::min(*a, b) : b;
}

}  // namespace

std::string DebugAdapter::monitor(std::string_view command,
                                  const std::function<bool()>& stop_requested) {
  command = trimmed(command);
  const std::string_view word = command.substr(0, command.find(' '));
  const std::string_view argument = trimmed(command.substr(word.size()));
  if (word == "help" || word.empty()) return kHelp;
  if (word == "info") return monitor_info();
  if (word == "reset") return monitor_reset();
  if (in_past_ && (word == "frame" || word == "effect" || word == "time"))
    return "boardsim: the core is in the past; continue to the live end first\n";
  if (word == "frame") return monitor_frame(argument, stop_requested);
  if (word == "effect") return monitor_effect(argument, stop_requested);
  if (word == "time") return monitor_time(argument, stop_requested);
  return "boardsim: unknown monitor command \"" + std::string(word) +
         "\" (monitor help lists them)\n";
}

std::string DebugAdapter::run_to(const Limits& to, const std::function<bool()>& stop_requested,
                                 const std::string& goal) {
  const Stop s = sim_.run(to, stop_requested, 100'000);
  stopped(s);
  const std::string here = " at " + sim_.image().describe(sim_.read_register(15) & ~1u);
  switch (s) {
    case Stop::kBreakpoint:
      return "stopped before " + goal + ": a breakpoint" + here + "\n";
    case Stop::kWatchpoint:
      return "stopped before " + goal + ": a watchpoint" + here + "\n";
    case Stop::kInterrupted:
      return "stopped before " + goal + ": interrupted" + here + "\n";
    case Stop::kFault:
      return "stopped before " + goal + ": firmware fault: " + sim_.fault()->cause + "\n";
    case Stop::kIdle:
    case Stop::kStep:
    case Stop::kBound:
      break;
  }
  return {};
}

std::string DebugAdapter::monitor_frame(std::string_view argument,
                                        const std::function<bool()>& stop_requested) {
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), n);
  if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size() ||
      n == 0)
    return "boardsim: monitor frame N wants a frame count of 1 or more\n";
  if (sim_.frames().total() >= n)
    return "frame " + std::to_string(n) + " has latched already (" + std::to_string(sim_.frames().total()) +
           " frames so far)\n";
  Limits to = limits_;
  to.frames = tighter(limits_.frames, n);
  const std::string goal = "frame " + std::to_string(n);
  if (std::string why = run_to(to, stop_requested, goal); !why.empty()) return why;
  if (sim_.frames().total() < n)
    return "stopped before " + goal + ": the run's limit (" + limit_name() + ")\n";
  return goal + " latched at " + number("%.9g", sim_.frames().last()->time_s) + " s, cycle " +
         std::to_string(sim_.frames().last()->cycle) + "\n";
}

std::string DebugAdapter::monitor_effect(std::string_view name,
                                         const std::function<bool()>& stop_requested) {
  const Symbol* effect = sim_.image().find(name);
  if (name.empty() || !effect || !effect->function)
    return "boardsim: monitor effect NAME wants a function of the image\n";
  const std::string goal = "the call of " + std::string(name);
  const bool had_breakpoint = sim_.has_breakpoint(effect->address);
  if (!had_breakpoint && !sim_.add_breakpoint(effect->address))
    return "boardsim: cannot stop at " + goal + "\n";
  std::string why;
  for (;;) {
    const Stop s = sim_.run(limits_, stop_requested, 100'000);
    stopped(s);
    const bool arrived = s == Stop::kBreakpoint &&
                         (sim_.read_register(15) & ~1u) == effect->address &&
                         sim_.show().effect() == effect->plain;
    if (arrived) break;
    if (s == Stop::kBreakpoint && (sim_.read_register(15) & ~1u) == effect->address &&
        !had_breakpoint)
      continue;
    why =
        "stopped before " + goal + ": " +
        (s == Stop::kBound ? "the run's limit (" + limit_name() + ")" : std::string(stop_name(s))) +
        " at " + sim_.image().describe(sim_.read_register(15) & ~1u) + "\n";
    break;
  }
  if (!had_breakpoint) sim_.remove_breakpoint(effect->address);
  if (!why.empty()) return why;
  return std::string(name) + " called from main at " + number("%.9g", sim_.seconds()) +
         " s, cycle " + std::to_string(sim_.cycles()) + "\n";
}

std::string DebugAdapter::monitor_time(std::string_view argument,
                                       const std::function<bool()>& stop_requested) {
  double s = 0;
  const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), s);
  if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size() ||
      !std::isfinite(s) || s <= 0)
    return "boardsim: monitor time S wants a number of seconds above 0\n";
  if (sim_.seconds() >= s)
    return "the run is at " + number("%.9g", sim_.seconds()) + " s already\n";
  Limits to = limits_;
  to.seconds = limits_.seconds ? std::min(*limits_.seconds, s) : s;
  const std::string goal = number("%g", s) + " s";
  if (std::string why = run_to(to, stop_requested, goal); !why.empty()) return why;
  if (sim_.seconds() < s)
    return "stopped before " + goal + ": the run's limit (" + limit_name() + ")\n";
  return "at " + number("%.9g", sim_.seconds()) + " s, cycle " + std::to_string(sim_.cycles()) +
         "\n";
}

// The run is recorded in the outputs already: the board from reset is the start of its history,
// and going forward replays it up to the live end.
std::string DebugAdapter::monitor_reset() {
  history().go_to(0);
  in_past_ = sim_.instructions() != 0;
  note_.clear();
  return "the board is at reset; continue replays the run up to where it was, then runs on\n";
}

std::string DebugAdapter::monitor_info() const {
  std::string out = "cycle " + std::to_string(now().cycles()) + ", " +
                    std::to_string(now().instructions()) + " instructions, " +
                    number("%.9g", now().seconds()) + " s simulated\n";
  out += "frames latched: " + std::to_string(now().frames().total()) + "\n";
  out += "effect: " + (now().show().effect().empty() ? std::string("(none yet)") : now().show().effect()) + "\n";
  const auto& last = now().frames().last();
  if (!last) return out + "no frame has latched yet\n";
  out += "last frame: index " + std::to_string(last->index) + ", " +
         (last->kind == chain::FrameKind::kGrayscale ? "grayscale" : "dot correction") +
         ", time_s " + number("%.9g", last->time_s) + ", effect " +
         (last->effect.empty() ? "(none)" : last->effect) + "\n";
  const std::vector<Rgb> leds = now().board().colours(last->values);
  char line[64];
  for (std::size_t i = 0; i < leds.size(); ++i) {
    std::snprintf(line, sizeof line, "  LED %2zu  red %4d  green %4d  blue %4d\n", i, leds[i].r,
                  leds[i].g, leds[i].b);
    out += line;
  }
  return out;
}

}  // namespace sim
