/*
 * Turns the debugger's byte stream into packets and sends back acknowledgements and replies.
 * receive() feeds decoder_ byte by byte, passes each whole packet to protocol_ and sends the
 * answer through send_. A run blocks inside handle_packet(), so an interrupt that came in the same
 * read behind the packet is looked for beforehand and handed over through interrupt_ahead_.
 */
#include "gdb/session.h"

namespace gdb {

Session::Session(DebugTarget& target, std::function<bool()> interrupt_requested,
                 std::function<void(std::string_view)> send)
    : protocol_(
          target,
          [this, requested = std::move(interrupt_requested)] {
            if (interrupt_ahead_) {
              // Used up by the first poll, so one interrupt does not stop a second run.
              interrupt_ahead_ = false;
              return true;
            }
            return requested && requested();
          },
          [this](std::string_view packet) { reply(std::string(packet)); }),
      send_(std::move(send)) {}

void Session::receive(std::string_view bytes) {
  using Kind = FrameEvent::Kind;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes behind a detach or kill are dropped.
    if (end() != Protocol::End::kNone) return;
    auto event = decoder_.push(bytes[i]);
    if (!event) continue;
    switch (event->kind) {
      case Kind::kPacket: {
        send_("+");
        interrupt_ahead_ = interrupt_in(bytes.substr(i + 1));
        auto answer = protocol_.handle_packet(event->payload);
        interrupt_ahead_ = false;  // what did not run has nothing to stop
        if (answer) reply(*answer);
        break;
      }
      case Kind::kBadChecksum:
        send_("-");
        break;
      case Kind::kMalformed:
        send_("+");
        reply("E01");
        break;
      case Kind::kNak:
        if (!last_reply_.empty()) send_(last_reply_);
        break;
      case Kind::kAck:
      case Kind::kInterrupt:  // the target is stopped already: nothing to interrupt
        break;
    }
  }
}

bool Session::interrupt_in(std::string_view rest) const {
  // Scans with a copy, so decoder_ still meets these bytes in order in receive().
  PacketDecoder ahead = decoder_;
  for (const char c : rest)
    if (const auto event = ahead.push(c); event && event->kind == FrameEvent::Kind::kInterrupt) return true;
  return false;
}

void Session::reply(const std::string& payload) {
  last_reply_ = encode_packet(payload);
  send_(last_reply_);
}

}  // namespace gdb
