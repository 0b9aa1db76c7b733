#pragma once
// The keys typed on the terminal while the live view runs: the terminal goes out of line mode and
// stops echoing, so a key acts at once and never lands in the view, and it is put back as it was
// when this goes out of scope (on every way out of the run, a fault or a signal included).
// Ctrl-C still raises SIGINT.
#include <termios.h>

#include <string>

namespace boardsim {

class TerminalKeys {
 public:
  // Does nothing when `fd` is not a terminal, or not in the foreground: no keys, nothing to restore.
  explicit TerminalKeys(int fd);
  ~TerminalKeys();
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  // The keys typed since the last call, without waiting.
  std::string typed();

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
};

}  // namespace boardsim
