/*
 * Notices when a program sends no frames for a set span of simulated time, and builds a message
 * naming the board's link lines and the pins that did change. Each poll() that sees a new frame
 * restarts the span; the warning comes at most once.
 */
#include "sim/run/link_watch.h"

namespace sim {

// Index 0 is unused because ports count from 1. For example, 0x05 at index 2 gives "P2.0, P2.2".
std::string pin_list(const std::array<std::uint8_t, 11>& toggled) {
  std::string out;
  for (int port = 1; port <= 10; ++port)
    for (int pin = 0; pin < 8; ++pin)
      if (toggled[static_cast<std::size_t>(port)] & (1u << pin))
        out += (out.empty() ? "P" : ", P") + std::to_string(port) + "." + std::to_string(pin);
  return out.empty() ? "none" : out;
}

LinkWatch::LinkWatch(sim::Simulator& simulator, double quiet_seconds)
    : simulator_(simulator),
      quiet_seconds_(quiet_seconds),
      frames_(simulator.frames().total()),
      since_s_(simulator.seconds()) {
  // Cleared here and after each new frame, so that the message lists only pins that changed during
  // the quiet span.
  simulator_.clear_toggled_pins();
}

bool LinkWatch::poll() {
  // A program that has gone idle sends nothing by nature, so its silence is no sign of a wrong
  // board.
  if (fired_ || simulator_.idle_reason()) return false;
  if (simulator_.frames().total() != frames_) {
    frames_ = simulator_.frames().total();
    since_s_ = simulator_.seconds();
    simulator_.clear_toggled_pins();
    return false;
  }
  if (simulator_.seconds() - since_s_ < quiet_seconds_) return false;
  fired_ = true;
  const sim::BoardProfile& board = simulator_.board();
  std::string lines;
  for (int l = 0; l < chain::kLineCount; ++l) {
    // Lines the board does not have are left out of the message.
    if (!board.lines[l]) continue;
    lines += (lines.empty() ? "" : ", ") +
             std::string(sim::line_name(static_cast<chain::Line>(l))) + " P" +
             std::to_string(board.lines[l]->port) + "." + std::to_string(board.lines[l]->pin);
  }
  char quiet[32];
  std::snprintf(quiet, sizeof quiet, "%g", quiet_seconds_);
  message_ = "no frame latched on the " + std::string(board.name) + " board's link lines (" +
             lines + ") in " + quiet +
             " s of simulated time; pins that changed: " + pin_list(simulator_.pins().ports().toggled()) +
             " (is it the right --board?)";
  return true;
}

}  // namespace sim
