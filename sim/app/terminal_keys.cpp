#include "terminal_keys.h"

#include <unistd.h>

namespace boardsim {

TerminalKeys::TerminalKeys(int fd) : fd_(fd) {
  // A run in the background leaves the terminal alone: changing its modes would stop the process.
  if (::isatty(fd_) == 0 || ::tcgetpgrp(fd_) != ::getpgrp() || ::tcgetattr(fd_, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 0;  // a read returns at once, with what was typed
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(fd_, TCSANOW, &raw) == 0;
}

TerminalKeys::~TerminalKeys() {
  if (active_) ::tcsetattr(fd_, TCSANOW, &saved_);
}

std::string TerminalKeys::typed() {
  std::string keys;
  if (!active_) return keys;
  char buf[64];
  for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;)
    keys.append(buf, static_cast<std::size_t>(n));
  return keys;
}

}  // namespace boardsim
