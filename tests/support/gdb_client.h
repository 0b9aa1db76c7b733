#pragma once
// The two ways the tests talk to boardsim's debugger: gdb itself running a script in batch mode, and
// a raw connection for what gdb cannot send on cue (the interrupt byte at a chosen moment).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace test_support {

// What `gdb -nx -batch -x script_path` printed (stdout and stderr). A breakpoint that never hits
// would leave gdb waiting: the whole session is bounded by `seconds`.
inline std::string run_gdb_script(const std::string& gdb, const std::string& script_path, int seconds) {
  const std::string command =
      "timeout " + std::to_string(seconds) + " " + gdb + " -nx -batch -x " + script_path + " 2>&1";
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

// A plain TCP connection to the debugger on 127.0.0.1:port, for packets written by hand.
class RawGdbConnection {
 public:
  explicit RawGdbConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawGdbConnection() { close(); }
  RawGdbConnection(const RawGdbConnection&) = delete;
  RawGdbConnection& operator=(const RawGdbConnection&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  }
  // Up to `count` bytes, waiting at most 10 s for each piece.
  std::string read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) break;
      char buffer[256];
      const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The other side closed the connection within 10 s, sending nothing more: an orderly end, or a
  // reset when it closed with bytes of ours unread.
  bool closed_by_peer() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return false;
    char byte;
    const ssize_t n = ::recv(fd_, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace test_support
