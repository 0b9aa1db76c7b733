#pragma once
// One client's byte stream: framing and acknowledgements around Protocol. Bytes come in through
// receive(); everything to send goes out through `send` at once (the ack of a `c` before the target
// runs, so the client does not resend it while it waits). An interrupt that came in the same read
// as a `c`, after it, stops the run it asks to stop.
#include <functional>
#include <string>
#include <string_view>

#include "gdb/packet.h"
#include "gdb/protocol.h"

namespace gdb {

class Session {
 public:
  Session(DebugTarget& target, std::function<bool()> interrupt_requested,
          std::function<void(std::string_view)> send);

  // Consumes client bytes. Returns early, leaving the rest unread, once the client has ended the
  // session with `D` or `k`.
  void receive(std::string_view bytes);

  Protocol::End end() const { return protocol_.end(); }

 private:
  void reply(const std::string& payload);

  // Whether `rest`, read with the packet before it, holds an interrupt outside any packet.
  bool interrupt_in(std::string_view rest) const;

  bool interrupt_ahead_ = false;  // an interrupt came in the same read as the packet being handled
  Protocol protocol_;
  PacketDecoder decoder_{kPacketSize};
  std::function<void(std::string_view)> send_;
  std::string last_reply_;  // framed, for a `-` from the client
};

}  // namespace gdb
