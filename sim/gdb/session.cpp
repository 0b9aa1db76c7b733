/*
 * Decodes client bytes one at a time, answers each finished frame with `+` or `-` and passes good
 * packets to Protocol, whose answers and console texts both leave through reply().
 */
#include "gdb/session.h"

namespace gdb {

// The console callback needs send_, which is initialised after protocol_; this works because
// Protocol's constructor only stores the callback.
Session::Session(DebugTarget& target, std::function<bool()> interrupt_requested,
                 std::function<void(std::string_view)> send)
    : protocol_(target, std::move(interrupt_requested), [this](std::string_view packet) { reply(std::string(packet)); }),
      send_(std::move(send)) {}

void Session::receive(std::string_view bytes) {
  using Kind = FrameEvent::Kind;
  for (char c : bytes) {
    if (end() != Protocol::End::kNone) return;
    auto event = decoder_.push(c);
    if (!event) continue;
    switch (event->kind) {
      case Kind::kPacket: {
        send_("+");
        auto answer = protocol_.handle_packet(event->payload);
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

void Session::reply(const std::string& payload) {
  // Console packets are kept here too, so a `-` resends whichever packet went out last.
  last_reply_ = encode_packet(payload);
  send_(last_reply_);
}

}  // namespace gdb
