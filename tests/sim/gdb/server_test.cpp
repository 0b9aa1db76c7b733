// The server on loopback with a raw socket client: malformed input is answered and serving goes
// on; interrupt, detach, disconnect, the stop descriptor and a port in use.
#include "gdb/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <sstream>
#include <string>

#include "fake_target.h"
#include "gdb/packet.h"

namespace {

class Client {
 public:
  explicit Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool connected() const { return connected_; }

  void send(std::string_view bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size())); }

  // Reads until `count` bytes have arrived or two seconds pass.
  std::string read(std::size_t count) {
    std::string got;
    while (got.size() < count) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) break;
      char buffer[8192];
      ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // The server closed the connection within two seconds, with nothing more sent.
  bool closed_by_server() {
    pollfd p{fd_, POLLIN, 0};
    char byte;
    return ::poll(&p, 1, 2000) == 1 && ::recv(fd_, &byte, 1, 0) == 0;
  }

  // Sends `bytes` and expects exactly `reply` back.
  void exchange(std::string_view bytes, std::string_view reply) {
    send(bytes);
    EXPECT_EQ(read(reply.size()), reply) << "after sending " << bytes;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The stop descriptor a server is given: readable once stop() is called, as after a stop signal.
struct StopPipe {
  StopPipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~StopPipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  void stop() { EXPECT_EQ(::write(fds[1], "s", 1), 1); }
  int fds[2] = {-1, -1};
};

struct Served {
  FakeTarget target;
  std::ostringstream log;
  StopPipe stop;
  gdb::Server server{log, stop.fds[0]};
  std::future<gdb::Server::Outcome> outcome;

  void start() {
    ASSERT_TRUE(server.listen(0)) << log.str();
    ASSERT_NE(server.port(), 0);
    outcome = std::async(std::launch::async, [this] { return server.serve(target); });
  }
};

TEST(Server, MalformedInputIsAnsweredAndServingGoesOn) {
  Served s;
  s.start();
  Client client(s.server.port());
  ASSERT_TRUE(client.connected());

  client.exchange("$g#00", "-");                       // bad checksum
  client.exchange("$m20000000,4", "");                 // truncated: nothing yet
  client.exchange("$?#3f", "+$S05#b8");                // a new '$' drops the truncated packet
  client.exchange("$" + std::string(0x1800, 'a') + "#00", "+$E01#a6");  // oversized
  client.exchange("$mzz,4#c1", "+$E01#a6");            // bad hex
  client.exchange("$qFooBar#aa", "+$#00");             // unknown
  client.exchange("$m20000004,4#53", "+$04050607#96");  // and it still serves
  client.exchange("$D#44", "+$OK#9a");

  ASSERT_EQ(s.outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(s.outcome.get(), gdb::Server::Outcome::kDetached);
  EXPECT_EQ(s.log.str(), "");
}

TEST(Server, InterruptByteStopsARunningTarget) {
  Served s;
  s.target.exit_pc = 0xffff0000;  // runs until interrupted
  s.start();
  Client client(s.server.port());
  client.exchange("$c#63", "+");
  client.exchange("\x03", "$S02#b5");
  client.send("+");
  client.exchange("$k#6b", "+");
  ASSERT_EQ(s.outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(s.outcome.get(), gdb::Server::Outcome::kKilled);
  EXPECT_GT(s.target.steps, 0);
}

TEST(Server, BytesSentWhileRunningAreNotLost) {
  Served s;
  s.target.exit_pc = 0xffff0000;
  s.start();
  Client client(s.server.port());
  client.exchange("$c#63", "+");
  // A packet and the interrupt in one write: the packet is handled after the stop reply.
  client.exchange("$?#3f\x03", "$S02#b5+$S02#b5");
  client.exchange("$D#44", "+$OK#9a");
  EXPECT_EQ(s.outcome.get(), gdb::Server::Outcome::kDetached);
}

TEST(Server, ClientThatLeavesIsReportedOnce) {
  Served s;
  s.target.exit_pc = 0xffff0000;
  s.start();
  {
    Client client(s.server.port());
    client.exchange("$c#63", "+");
  }  // gone while the target runs
  ASSERT_EQ(s.outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(s.outcome.get(), gdb::Server::Outcome::kDisconnected);
  EXPECT_EQ(s.log.str(), "gdb server: the debugger disconnected\n");
}

// Whatever the session is doing, the stop descriptor ends it: the connection is closed without a
// stop reply (the target is not done with, only left), and nothing is logged.
TEST(Server, TheStopDescriptorEndsTheSessionAtOnce) {
  const struct {
    const char* name;
    bool client;
    std::string sent;   // by the client before the stop
    std::string reply;  // its answer
  } rows[] = {
      {"waiting for a client", false, "", ""},
      {"the client idle, the target stopped", true, "$?#3f", "+$S05#b8"},
      {"the target running", true, "$c#63", "+"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Served s;
    s.target.exit_pc = 0xffff0000;  // runs until it is stopped
    s.start();
    std::optional<Client> client;
    if (row.client) {
      client.emplace(s.server.port());
      client->exchange(row.sent, row.reply);
    }
    s.stop.stop();
    ASSERT_EQ(s.outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(s.outcome.get(), gdb::Server::Outcome::kStopped);
    if (client) {
      EXPECT_TRUE(client->closed_by_server());
    }
    EXPECT_EQ(s.log.str(), "");
  }
}

// One debugger at a time: another client, whether the first is idle or its target runs, gets an
// error that says why and is closed; the first goes on as before.
TEST(Server, ASecondClientIsRefusedWithTheReason) {
  const std::string refusal =
      gdb::encode_packet("E.boardsim: another debugger is attached to this board; one at a time");
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "the target running" : "the first client idle");
    Served s;
    s.target.exit_pc = 0xffff0000;
    s.start();
    Client first(s.server.port());
    first.exchange("$?#3f", "+$S05#b8");
    if (running) first.exchange("$c#63", "+");
    Client second(s.server.port());
    ASSERT_TRUE(second.connected());
    EXPECT_EQ(second.read(refusal.size()), refusal);
    EXPECT_TRUE(second.closed_by_server());
    if (running) first.exchange("\x03", "$S02#b5");
    first.exchange("$D#44", "+$OK#9a");
    ASSERT_EQ(s.outcome.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(s.outcome.get(), gdb::Server::Outcome::kDetached);
    EXPECT_EQ(s.log.str(), "gdb server: refused a second debugger while one is attached\n");
  }
}

TEST(Server, PortInUseIsOneClearMessage) {
  std::ostringstream first_log;
  gdb::Server first(first_log);
  ASSERT_TRUE(first.listen(0));
  std::ostringstream second_log;
  gdb::Server second(second_log);
  EXPECT_FALSE(second.listen(first.port()));
  EXPECT_EQ(second_log.str(),
            "gdb server: port " + std::to_string(first.port()) + " on 127.0.0.1 is already in use\n");
}

TEST(Server, ListensOnLoopbackOnly) {
  std::ostringstream log;
  gdb::Server server(log);
  ASSERT_TRUE(server.listen(0));
  EXPECT_EQ(server.bound_address(), "127.0.0.1");
}

}  // namespace
