#pragma once
// A wait for a descriptor that another descriptor can cut short: a blocking read of a pipe, a FIFO
// or a socket that a stop signal must be able to end (the signal handler makes `stop_fd` readable,
// so a signal that comes before the wait begins is not missed).
namespace fd_wait {

enum class Woken {
  kReadable,  // `fd` can be read without blocking: data, its end, or an error that the read tells
  kStopped,   // `stop_fd` is readable (whether or not `fd` is too)
  kTimedOut,
  kFailed,  // poll(2) failed; errno says why
};

// Waits until `fd` or `stop_fd` (-1: none) is readable, for at most `timeout_ms` (-1: no limit; 0:
// a look without waiting). A signal that interrupts the wait only restarts it.
Woken wait_readable(int fd, int stop_fd, int timeout_ms = -1);

}  // namespace fd_wait
