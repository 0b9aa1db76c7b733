#pragma once
// Framing of the remote protocol: `$payload#cs`, where cs is the modulo-256 sum of the payload bytes
// as sent, in two hex digits. Inside a payload `}` escapes the next byte (sent XOR 0x20); `$`, `#`, `}`
// and `*` are always escaped in what we send. Outside a packet the client sends `+` (ack), `-` (resend)
// and the raw byte 0x03 (interrupt).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gdb {

inline constexpr char kInterruptByte = '\x03';

struct FrameEvent {
  enum class Kind {
    kPacket,       // a packet with a good checksum; `payload` is unescaped
    kBadChecksum,  // answer with a NAK so the client resends
    kMalformed,    // good checksum but unusable (too long, dangling escape): answer with an error
    kAck,
    kNak,
    kInterrupt,
  };
  Kind kind;
  std::string payload;
};

// Byte-at-a-time decoder. A `$` inside a packet starts a new one (the first was truncated); bytes
// outside packets other than `+`, `-` and 0x03 are ignored. Memory stays bounded by `max_payload`.
class PacketDecoder {
 public:
  explicit PacketDecoder(std::size_t max_payload) : max_payload_(max_payload) {}

  std::optional<FrameEvent> push(char c);

 private:
  enum class State { kIdle, kBody, kChecksumHigh, kChecksumLow };

  std::optional<FrameEvent> finish();

  std::size_t max_payload_;
  State state_ = State::kIdle;
  std::string raw_;
  bool overflow_ = false;
  unsigned sum_ = 0;
  int checksum_high_ = 0;
  int checksum_low_ = 0;
};

// `$payload#cs` with the payload escaped.
std::string encode_packet(std::string_view payload);

}  // namespace gdb
