/*
 * Turns a stop signal into a flag that can be polled and a descriptor that can be waited on. The
 * handler has no object to work with, so the signal number, the saved actions and the pipe are
 * file-wide; the constructor sets them up and the destructor puts the old actions back.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "output_file.h"

namespace boardsim {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

volatile std::sig_atomic_t g_signal = 0;
struct sigaction g_previous[kSignalCount];
bool g_installed[kSignalCount];
// The self-pipe behind stop_signal_fd(): the handler writes a byte to [1], never read back.
int g_wake[2] = {-1, -1};

extern "C" void on_stop_signal(int signal) {
  if (g_signal == 0) {
    g_signal = signal;
    // A failed write changes errno under the interrupted code, for instance when there is no pipe
    // and the descriptor is -1.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = saved;
    return;
  }
  // Asked twice: end now, as the signal would without a handler.
  remove_temporaries_now();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  // The signal is blocked while its handler runs, so the default action takes effect on return.
  raise(signal);
}

}  // namespace

StopSignals::StopSignals() {
  g_signal = 0;
  // Made before any handler is installed, so the first signal finds the pipe ready.
  if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = &on_stop_signal;
  sigemptyset(&sa.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    g_installed[i] = g_previous[i].sa_handler != SIG_IGN;
    if (g_installed[i]) sigaction(kSignals[i], &sa, nullptr);
  }
}

StopSignals::~StopSignals() {
  // Restored before the pipe closes, so the handler cannot write to a closed or reused descriptor.
  for (int i = 0; i < kSignalCount; ++i)
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
  for (int& fd : g_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int stop_signal() { return g_signal; }

int stop_signal_fd() { return g_wake[0]; }

std::string signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace boardsim
