#include "fd_wait/fd_wait.h"

#include <poll.h>

#include <cerrno>

namespace fd_wait {

Woken wait_readable(int fd, int stop_fd, int timeout_ms) {
  pollfd fds[2] = {{stop_fd, POLLIN, 0}, {fd, POLLIN, 0}};
  for (;;) {
    // A negative descriptor is left out by poll(2): without a stop, only `fd` is watched.
    const int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Woken::kFailed;
    if (n == 0) return Woken::kTimedOut;
    if (fds[0].revents != 0) return Woken::kStopped;
    return Woken::kReadable;
  }
}

}  // namespace fd_wait
