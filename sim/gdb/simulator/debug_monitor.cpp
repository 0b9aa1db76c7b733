// The `monitor` commands of the simulator's debugger target.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "gdb/debug_adapter.h"
#include "sim/text/nearest_name.h"

namespace sim {
namespace {

// The commands are listed here and again in the tests of monitor(); a new one needs an entry in
// both.
constexpr const char* kHelp =
    "boardsim monitor commands:\n"
    "  monitor info          cycle, instructions, simulated time, frame, effect, the last frame's "
    "LEDs\n"
    "  monitor frame N       run to the latch of frame N (N frames latched); back in the "
    "history for a frame latched already\n"
    "  monitor effect NAME   run to the first call of the effect NAME from main\n"
    "  monitor time S        run to S seconds of simulated time\n"
    "  monitor reset         back to the board at reset; going forward replays the run\n"
    "  monitor help          this list\n"
    "The commands of sim/gdb/boardsim.gdb (`source` it: sim-frame N, sim-effect NAME, sim-time S, "
    "sim-reset) also show gdb where the core now is.\n";

// Returns a view into the caller's text, not a copy, so it is valid only as long as that text.
// Input of blanks alone gives an empty view.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The format must take exactly one double. Output beyond 63 characters is cut off.
std::string number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The run's own limit still holds when a command sets a goal: a limit of 5 and a goal of 9 give 5,
// and no limit gives 9. Callers therefore check afterwards whether the goal was reached.
std::optional<std::uint64_t> tighter(std::optional<std::uint64_t> a, std::uint64_t b) {
  return a ? std::min(*a, b) : b;
}

}  // namespace

std::string DebugAdapter::monitor(std::string_view command,
                                  const std::function<bool()>& stop_requested) {
  command = trimmed(command);
  // Without a space find() returns npos and the whole command is the word. "frame  12 " splits
  // into "frame" and "12".
  const std::string_view word = command.substr(0, command.find(' '));
  const std::string_view argument = trimmed(command.substr(word.size()));
  if (word == "help" || word.empty()) return kHelp;
  if (word == "info") return monitor_info();
  if (word == "reset") return monitor_reset();
  if (word == "frame") return monitor_frame(argument, stop_requested);
  // Tested before the check for the past, so a mistyped name gets the list of functions wherever
  // the core stands.
  if (word == "effect" && !function_named(argument)) return unknown_effect(argument);
  // These two run the live board, which would move on while the core on view stays in the history.
  // frame makes its own check, since it can also go back.
  if (in_past_ && (word == "effect" || word == "time"))
    return "boardsim: the core is in the past; continue to the live end first\n";
  if (word == "effect") return monitor_effect(argument, stop_requested);
  if (word == "time") return monitor_time(argument, stop_requested);
  return "boardsim: unknown monitor command \"" + std::string(word) +
         "\" (monitor help lists them)\n";
}

// Runs the live board towards a goal set as a limit. The text returned explains an early stop; an
// empty one means only that nothing interrupted the run. The goal and the run's own limit both end
// as kBound, so the caller must compare the board with its goal.
std::string DebugAdapter::run_to(const Limits& to, const std::function<bool()>& stop_requested,
                                 const std::string& goal) {
  const Stop s = sim_.run(to, stop_requested, 100'000);
  // Called for its effect on note_; the reason it returns is not needed here.
  stopped(s);
  // Register 15 is the program counter; bit 0 is cleared to get the plain instruction address.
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
  // The whole argument must be the number: "12x" leaves the end short of the x, "-1" does not
  // parse as unsigned, and a value too large for 64 bits gives an error.
  if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size() ||
      n == 0)
    return "boardsim: monitor frame N wants a frame count of 1 or more\n";
  // Compared with the live board's count even when the core is in the past. With 10 frames latched
  // live and the core back at frame 3, frame 7 is still found in the history.
  if (n <= sim_.frames().total()) return back_to_frame(n, stop_requested);
  if (in_past_)
    return "boardsim: the core is in the past and frame " + std::to_string(n) +
           " has not latched yet; continue to the live end first\n";
  Limits to = limits_;
  to.frames = tighter(limits_.frames, n);
  const std::string goal = "frame " + std::to_string(n);
  if (std::string why = run_to(to, stop_requested, goal); !why.empty()) return why;
  // With a run limit of 20 frames and a goal of 50, the run ends at 20 without any other stop, and
  // only this comparison tells that the goal was missed.
  if (sim_.frames().total() < n)
    return "stopped before " + goal + ": the run's limit (" + limit_name() + ")\n";
  return goal + " latched at " + number("%.9g", sim_.frames().last()->time_s) + " s, cycle " +
         std::to_string(sim_.frames().last()->cycle) + "\n";
}

// Frame n latched in the live run: the history's board goes to a point before its latch and runs
// on to it. The frames are spread over the run about evenly, so the live run's instructions per
// frame give the first point; it is lowered until the board there has fewer than n frames.
std::string DebugAdapter::back_to_frame(std::uint64_t n,
                                        const std::function<bool()>& stop_requested) {
  History& h = history();
  Simulator& past = h.board();
  const std::uint64_t total = sim_.frames().total();
  // With 1000 instructions, 10 frames and n = 4 the first guess is 1000 * 3 / 10 = 300. The caller
  // ensures 1 <= n <= total, so the divisor is not zero; long double keeps the product from
  // overflowing 64 bits.
  auto before =
      static_cast<std::uint64_t>(static_cast<long double>(sim_.instructions()) *
                                 static_cast<long double>(n - 1) / static_cast<long double>(total));
  for (int tries = 0;; ++tries) {
    h.go_to(before);
    const std::uint64_t latched = past.frames().total();
    if (latched < n) break;
    // Here latched >= n, so the factor is below 1 and the point moves back: 5 frames at 300 with n
    // = 4 give 300 * 3 / 6 = 150. For n = 1 it drops to 0 directly. After eight such reductions
    // the search gives up guessing and starts from reset.
    before = tries >= 8 ? 0
                        : static_cast<std::uint64_t>(static_cast<long double>(before) *
                                                     static_cast<long double>(n - 1) /
                                                     static_cast<long double>(latched + 1));
  }
  in_past_ = true;
  note_.clear();
  // Only the frame count bounds this replay; the run's own limits are left out, as the live run
  // has already latched this frame.
  Limits to;
  to.frames = n;
  const std::string goal = "frame " + std::to_string(n);
  for (;;) {
    const Stop s = past.run(to, stop_requested, 100'000);
    // The frame count is tested before the kind of stop, so a breakpoint met just as the frame
    // latches still counts as arrival.
    if (past.frames().total() >= n) break;
    // gdb's breakpoints and watchpoints do not stop a trip through the history.
    if (s == Stop::kBreakpoint || s == Stop::kWatchpoint) continue;
    return "stopped before " + goal + ": " + std::string(stop_name(s)) + " at " +
           past.image().describe(past.read_register(15) & ~1u) + "\n";
  }
  return goal + " latched at " + number("%.9g", past.frames().last()->time_s) + " s, cycle " +
         std::to_string(past.frames().last()->cycle) +
         " (back in the history; continue replays the run up to where it was, then runs on)\n";
}

// A function of the image that main calls (any function, where main's calls are not known).
const Symbol* DebugAdapter::function_named(std::string_view name) const {
  // The result is null for an empty name, an unknown symbol, one that is not a function, or a
  // function missing from main's known calls.
  const Symbol* f = name.empty() ? nullptr : sim_.image().find(name);
  if (!f || !f->function) return nullptr;
  const std::vector<std::uint32_t>& callees = sim_.show().main_loop().callees;
  if (!callees.empty() && std::find(callees.begin(), callees.end(), f->address) == callees.end())
    return nullptr;
  return f;
}

// What main calls, for a name that is none of them.
std::string DebugAdapter::unknown_effect(std::string_view name) const {
  std::vector<std::string> names;
  for (const std::uint32_t callee : sim_.show().main_loop().callees)
    if (const Symbol* f = sim_.image().function_at(callee); f && f->address == callee)
      names.push_back(f->plain);
  std::string out = name.empty() ? "boardsim: monitor effect NAME wants a function main calls"
                                 : "boardsim: main calls no function \"" + std::string(name) + "\"";
  if (names.empty()) return out + " (the image has no calls from main)\n";
  if (const auto nearest = sim::nearest_name(name, names); nearest && !name.empty())
    out += "; did you mean " + *nearest + "?";
  out += "\nmain calls:";
  for (const std::string& n : names) out += " " + n;
  return out + "\n";
}

std::string DebugAdapter::monitor_effect(std::string_view name,
                                         const std::function<bool()>& stop_requested) {
  const Symbol* effect = function_named(name);
  if (!effect) return unknown_effect(name);
  const std::string goal = "the call of " + std::string(name);
  // gdb may have its own breakpoint here, which must survive the command. A temporary one is set
  // on sim_ directly and not through add_breakpoint() of this class, so it enters neither
  // breakpoints_ nor the history.
  const bool had_breakpoint = sim_.has_breakpoint(effect->address);
  if (!had_breakpoint && !sim_.add_breakpoint(effect->address))
    return "boardsim: cannot stop at " + goal + "\n";
  std::string why;
  for (;;) {
    const Stop s = sim_.run(limits_, stop_requested, 100'000);
    stopped(s);
    // Standing at the function's first instruction is not enough, because code other than main may
    // call it too; the effect on show must also be this one.
    const bool arrived = s == Stop::kBreakpoint &&
                         (sim_.read_register(15) & ~1u) == effect->address &&
                         sim_.show().effect() == effect->plain;
    if (arrived) break;
    // A call from elsewhere hit the temporary breakpoint, so the run goes on. If gdb had set a
    // breakpoint there itself, the hit is a stop the user asked for and is reported below.
    if (s == Stop::kBreakpoint && (sim_.read_register(15) & ~1u) == effect->address &&
        !had_breakpoint)
      continue;
    why =
        "stopped before " + goal + ": " +
        (s == Stop::kBound ? "the run's limit (" + limit_name() + ")" : std::string(stop_name(s))) +
        " at " + sim_.image().describe(sim_.read_register(15) & ~1u) + "\n";
    break;
  }
  // Both outcomes pass through here, so the temporary breakpoint is gone before gdb resumes the
  // core.
  if (!had_breakpoint) sim_.remove_breakpoint(effect->address);
  if (!why.empty()) return why;
  return std::string(name) + " called from main at " + number("%.9g", sim_.seconds()) +
         " s, cycle " + std::to_string(sim_.cycles()) + "\n";
}

std::string DebugAdapter::monitor_time(std::string_view argument,
                                       const std::function<bool()>& stop_requested) {
  double s = 0;
  const auto [end, error] = std::from_chars(argument.data(), argument.data() + argument.size(), s);
  // from_chars accepts "inf" and "nan" for a double, so they are turned away separately.
  if (argument.empty() || error != std::errc{} || end != argument.data() + argument.size() ||
      !std::isfinite(s) || s <= 0)
    return "boardsim: monitor time S wants a number of seconds above 0\n";
  // Time goals only run forward; a moment already passed leaves the board where it is.
  if (sim_.seconds() >= s)
    return "the run is at " + number("%.9g", sim_.seconds()) + " s already\n";
  Limits to = limits_;
  to.seconds = limits_.seconds ? std::min(*limits_.seconds, s) : s;
  const std::string goal = number("%g", s) + " s";
  if (std::string why = run_to(to, stop_requested, goal); !why.empty()) return why;
  // With a run limit of 10 s and a goal of 30 s the run ends near 10 s, and this reports the limit
  // as the cause.
  if (sim_.seconds() < s)
    return "stopped before " + goal + ": the run's limit (" + limit_name() + ")\n";
  return "at " + number("%.9g", sim_.seconds()) + " s, cycle " + std::to_string(sim_.cycles()) +
         "\n";
}

// The run is recorded in the outputs already: the board from reset is the start of its history,
// and going forward replays it up to the live end.
std::string DebugAdapter::monitor_reset() {
  history().go_to(0);
  // A live board that has not executed anything is at reset itself, so there is no past to enter
  // and writes stay allowed. Otherwise sim_ keeps its place as the live end, and only the
  // history's board goes back.
  in_past_ = sim_.instructions() != 0;
  note_.clear();
  return "the board is at reset; continue replays the run up to where it was, then runs on\n";
}

// The effect on show; where the core stands at the start of a function main has just called (a
// pass limit holds the callee there), that function, as a backtrace shows it.
std::string DebugAdapter::effect_here() const {
  const std::uint32_t pc = now().read_register(15) & ~1u;
  if (now().show().call_pending())
    if (const Symbol* f = now().image().function_at(pc); f && f->address == pc)
      return f->plain + " (called from main, not started yet)";
  return now().show().effect().empty() ? std::string("(none yet)") : now().show().effect();
}

std::string DebugAdapter::monitor_info() const {
  std::string out = "cycle " + std::to_string(now().cycles()) + ", " +
                    std::to_string(now().instructions()) + " instructions, " +
                    number("%.9g", now().seconds()) + " s simulated\n";
  out += "frames latched: " + std::to_string(now().frames().total()) + "\n";
  out += "effect: " + effect_here() + "\n";
  const auto& last = now().frames().last();
  // The lines below dereference last, so a board without a latched frame has to return here.
  if (!last) return out + "no frame has latched yet\n";
  out += "last frame: index " + std::to_string(last->index) + ", " +
         (last->kind == chain::FrameKind::kGrayscale ? "grayscale" : "dot correction") +
         ", time_s " + number("%.9g", last->time_s) + ", effect " +
         (last->effect.empty() ? "(none)" : last->effect) + "\n";
  const std::vector<Rgb> leds = now().board().colours(last->values);
  // An index of two digits and values of up to four characters make a line of 42 characters;
  // snprintf cuts anything that would overrun the buffer.
  char line[64];
  for (std::size_t i = 0; i < leds.size(); ++i) {
    std::snprintf(line, sizeof line, "  LED %2zu  red %4d  green %4d  blue %4d\n", i, leds[i].r,
                  leds[i].g, leds[i].b);
    out += line;
  }
  return out;
}

}  // namespace sim
