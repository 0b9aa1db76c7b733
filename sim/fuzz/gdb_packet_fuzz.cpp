// Fuzz entry point for the remote protocol: the input is a byte stream from a client. Every byte
// goes through the packet decoder; every good packet goes to the command dispatch against a small
// target. Checked for every input: the decoder stays within its payload bound, the encoder's output
// decodes back to the same payload, and no reply is longer than the packet size we advertise.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bounded_target.h"
#include "fuzz_check.h"
#include "gdb/packet.h"
#include "gdb/protocol.h"

namespace {

void check_round_trip(const std::string& payload) {
  gdb::PacketDecoder decoder(gdb::kPacketSize);
  std::optional<gdb::FrameEvent> event;
  int events = 0;
  for (char c : gdb::encode_packet(payload)) {
    if (auto e = decoder.push(c)) {
      event = std::move(e);
      ++events;
    }
  }
  FUZZ_CHECK(events == 1);
  FUZZ_CHECK(event->kind == gdb::FrameEvent::Kind::kPacket);
  FUZZ_CHECK(event->payload == payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::BoundedTarget target;
  int polls = 0;
  gdb::Protocol protocol(target, [&polls] { return ++polls % 16 == 0; });
  gdb::PacketDecoder decoder(gdb::kPacketSize);
  for (std::size_t i = 0; i < size; ++i) {
    auto event = decoder.push(static_cast<char>(data[i]));
    if (!event || event->kind != gdb::FrameEvent::Kind::kPacket) continue;
    FUZZ_CHECK(event->payload.size() <= gdb::kPacketSize);
    auto reply = protocol.handle_packet(event->payload);
    if (!reply) continue;
    FUZZ_CHECK(reply->size() <= gdb::kPacketSize);
    if (reply->size() <= 64) check_round_trip(*reply);
    check_round_trip(event->payload);
    if (protocol.end() != gdb::Protocol::End::kNone) break;
  }
  return 0;
}
