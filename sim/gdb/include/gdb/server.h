#pragma once
// The socket side: listens on 127.0.0.1 only and serves one client at a time over a Session.
// Problems (port in use, client gone) are told once on `log`. A second client while one is served
// is answered with an error that says so, and closed. A stop descriptor, when given, ends
// the session as soon as it becomes readable, whatever the session is doing.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "gdb/debug_target.h"

namespace gdb {

class Server {
 public:
  enum class Outcome { kDetached, kKilled, kDisconnected, kStopped, kFailed };

  // `stop_fd` (-1: none): readable when the session must end (a stop signal came).
  explicit Server(std::ostream& log, int stop_fd = -1);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:`port` (0 picks a free one). False, with a message on the log, on failure.
  bool listen(std::uint16_t port);
  std::uint16_t port() const { return port_; }
  // The address the listening socket is bound to, dotted; empty before listen().
  std::string bound_address() const;

  // Waits for a client and serves it until it detaches, kills or goes away, or the stop descriptor
  // is readable (kStopped: the connection is closed without another reply, the target left where
  // it is). While the target runs, the socket is polled from the target's stop predicate for the
  // interrupt byte, and the stop descriptor with it.
  Outcome serve(DebugTarget& target);

 private:
  bool send_all(int fd, std::string_view bytes);
  // Answers and closes every client waiting to connect.
  void refuse_waiting_clients();
  // Waits until `fd` or the stop descriptor is readable, refusing other clients meanwhile.
  bool wait_for_client_bytes(int fd);

  std::ostream& log_;
  int stop_fd_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace gdb
