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

#include "gdb/packet.h"
#include "gdb/session.h"

namespace gdb {

Server::Server(std::ostream& log) : log_(log) {}

Server::~Server() {
  if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool Server::listen(std::uint16_t port) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) {
    log_ << "gdb server: cannot create a socket: " << std::strerror(errno) << "\n";
    return false;
  }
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
    listen_fd_ = -1;
    return false;
  }
  if (::listen(listen_fd_, 1) != 0) {
    log_ << "gdb server: cannot listen on port " << port << ": " << std::strerror(errno) << "\n";
    ::close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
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

bool Server::send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

Server::Outcome Server::serve(DebugTarget& target) {
  if (listen_fd_ < 0) return Outcome::kFailed;
  int fd;
  do {
    fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    log_ << "gdb server: accept failed: " << std::strerror(errno) << "\n";
    return Outcome::kFailed;
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  bool connected = true;
  std::string pending;  // bytes read while the target ran, other than the interrupt

  // Non-blocking look at the socket, called by the target every few milliseconds while it runs.
  auto interrupt_requested = [&]() {
    pollfd p{fd, POLLIN, 0};
    if (!connected) return true;
    if (::poll(&p, 1, 0) <= 0) return false;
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
        pending.push_back(buffer[i]);
      }
    }
    return interrupt;
  };
  Session session(target, interrupt_requested, [&](std::string_view bytes) {
    if (connected && !send_all(fd, bytes)) connected = false;
  });

  Outcome outcome = Outcome::kDisconnected;
  while (connected) {
    if (!pending.empty()) {
      std::string bytes;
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
