/*
 * Accepts one debugger on a loopback TCP socket and carries bytes between it and a Session until
 * the debugger leaves or the stop descriptor becomes readable. listen() has to succeed before
 * serve(), which otherwise returns kFailed at once. serve() handles one client per call and leaves
 * the listening socket open for the next call. While a client is attached, both the wait between
 * packets and the poll made during a run turn further clients away. The loop in serve() and the
 * callbacks it gives the Session share three locals: connected, stopped and pending.
 */
#include "gdb/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "fd_wait/fd_wait.h"
#include "gdb/packet.h"
#include "gdb/session.h"

namespace gdb {

Server::Server(std::ostream& log, int stop_fd) : log_(log), stop_fd_(stop_fd) {}

Server::~Server() {
  // stop_fd_ stays the caller's and is not closed here.
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool Server::listen(std::uint16_t port) {
  // Non-blocking: accept() comes after a wait, and a client that has gone again by then does not
  // hold it.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ < 0) {
    log_ << "gdb server: cannot create a socket: " << std::strerror(errno) << "\n";
    return false;
  }
  // Without SO_REUSEADDR, a restart on the same port could fail to bind while old connections
  // linger in TIME_WAIT.
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from other machines
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno == EADDRINUSE) {
      log_ << "gdb server: port " << port << " on 127.0.0.1 is already in use\n";
    } else {
      log_ << "gdb server: cannot bind 127.0.0.1:" << port << ": " << std::strerror(errno) << "\n";
    }
    ::close(listen_fd_);
    // serve(), bound_address() and the destructor take any descriptor of 0 or more as a live
    // listener, so a closed one must not stay here.
    listen_fd_ = -1;
    return false;
  }
  if (::listen(listen_fd_, 1) != 0) {
    log_ << "gdb server: cannot listen on port " << port << ": " << std::strerror(errno) << "\n";
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  // Port 0 lets the kernel pick a free port, so the real number is read back from the socket.
  socklen_t length = sizeof address;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  return true;
}

std::string Server::bound_address() const {
  if (listen_fd_ < 0) return {};
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return text;
}

// send() may take only part of the data: of 10 bytes with 4 taken, the next round sends the other
// 6. False means the connection is unusable, though a part may have gone out.
bool Server::send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; SIGPIPE would end the
    // process by default.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Server::refuse_waiting_clients() {
  static const std::string kRefusal =
      encode_packet("E.boardsim: another debugger is attached to this board; one at a time");
  for (;;) {
    // The listening socket is non-blocking, so an empty queue fails here and ends the loop. That
    // lets the poll made during a run call this method without waiting for a client.
    const int other = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (other < 0) return;
    send_all(other, kRefusal);
    ::close(other);
    log_ << "gdb server: refused a second debugger while one is attached\n";
  }
}

// False: the stop descriptor is readable.
bool Server::wait_for_client_bytes(int fd) {
  for (;;) {
    pollfd fds[3] = {{fd, POLLIN, 0}, {listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    // Without a stop descriptor only two entries are passed, and the third keeps its zero revents.
    const int n = ::poll(fds, stop_fd_ >= 0 ? 3 : 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return true;  // the read that follows tells the error
    // Tested first, so a stop wins over client bytes that arrive in the same wake-up.
    if (fds[2].revents != 0 && stop_fd_ >= 0) return false;
    if (fds[1].revents != 0) refuse_waiting_clients();
    // Any event counts, not only POLLIN: after a hang-up or an error the recv() in serve() reports
    // what happened.
    if (fds[0].revents != 0) return true;
  }
}

Server::Outcome Server::serve(DebugTarget& target) {
  if (listen_fd_ < 0) return Outcome::kFailed;
  int fd = -1;
  for (;;) {
    const fd_wait::Woken woken = fd_wait::wait_readable(listen_fd_, stop_fd_);
    if (woken == fd_wait::Woken::kStopped) return Outcome::kStopped;
    if (woken == fd_wait::Woken::kReadable) {
      fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) break;
      // A client that went again before it was accepted: wait for the next.
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
    }
    log_ << "gdb server: accept failed: " << std::strerror(errno) << "\n";
    return Outcome::kFailed;
  }
  // Replies are small and gdb waits for each; Nagle's algorithm could hold one back until earlier
  // data is acknowledged.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  bool connected = true;
  bool stopped = false;  // the stop descriptor is readable: nothing more is sent
  std::string pending;   // bytes read while the target ran, other than the interrupt

  // Non-blocking look at the socket and the stop descriptor, called by the target every few
  // milliseconds while it runs.
  auto interrupt_requested = [&]() {
    // Once either flag is set the answer stays true and the socket is left alone, however often
    // the target asks again.
    if (!connected || stopped) return true;
    refuse_waiting_clients();
    const fd_wait::Woken woken = fd_wait::wait_readable(fd, stop_fd_, 0);
    if (woken == fd_wait::Woken::kStopped) {
      stopped = true;
      return true;
    }
    if (woken != fd_wait::Woken::kReadable) return false;
    char buffer[256];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      connected = false;  // stop the target; the loop below tells the user
      return true;
    }
    bool interrupt = false;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == kInterruptByte) {
        interrupt = true;
      } else {
        // Kept in arrival order; the loop below feeds these bytes to the session after the packet
        // now being handled.
        pending.push_back(buffer[i]);
      }
    }
    return interrupt;
  };
  Session session(target, interrupt_requested, [&](std::string_view bytes) {
    // A failed send only clears the flag: later sends are skipped, and the loop ends when it next
    // tests it.
    if (connected && !stopped && !send_all(fd, bytes)) connected = false;
  });

  Outcome outcome = Outcome::kDisconnected;
  while (connected) {
    // Pending bytes have left the socket already and would not wake poll(), so waiting with some
    // in hand could hang while gdb waits for its reply.
    if (stopped || (pending.empty() && !wait_for_client_bytes(fd))) {
      outcome = Outcome::kStopped;
      break;
    }
    if (!pending.empty()) {
      std::string bytes;
      // receive() can run the target, and its interrupt poll appends to pending. Swapping first
      // keeps the text being parsed from changing under its view.
      bytes.swap(pending);
      session.receive(bytes);
    } else {
      char buffer[4096];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        connected = false;
        break;
      }
      session.receive(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    if (session.end() == Protocol::End::kDetached) {
      outcome = Outcome::kDetached;
      break;
    }
    if (session.end() == Protocol::End::kKilled) {
      outcome = Outcome::kKilled;
      break;
    }
  }
  if (outcome == Outcome::kDisconnected) log_ << "gdb server: the debugger disconnected\n";
  ::close(fd);
  return outcome;
}

}  // namespace gdb
