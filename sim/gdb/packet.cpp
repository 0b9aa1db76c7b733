/*
 * Turns the client's byte stream into frame events, and reply payloads into framed bytes. push()
 * keeps its place between calls, so a packet may arrive in pieces of any size; the body is
 * collected still escaped while its checksum is summed, and finish() judges it after the second
 * checksum digit. encode_packet() goes the other way and keeps no state.
 */
#include "gdb/packet.h"

namespace gdb {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool needs_escape(char c) { return c == '$' || c == '#' || c == '}' || c == '*'; }

}  // namespace

std::optional<FrameEvent> PacketDecoder::push(char c) {
  using Kind = FrameEvent::Kind;
  switch (state_) {
    case State::kIdle:
      if (c == '$') {
        state_ = State::kBody;
        raw_.clear();
        overflow_ = false;
        sum_ = 0;
      } else if (c == '+') {
        return FrameEvent{Kind::kAck, {}};
      } else if (c == '-') {
        return FrameEvent{Kind::kNak, {}};
      } else if (c == kInterruptByte) {
        return FrameEvent{Kind::kInterrupt, {}};
      }
      return std::nullopt;
    case State::kBody:
      if (c == '$') {  // the previous packet never ended
        raw_.clear();
        overflow_ = false;
        sum_ = 0;
      } else if (c == '#') {
        state_ = State::kChecksumHigh;
      } else {
        // The sum goes on past max_payload_, so an overlong packet with a good checksum ends as
        // kMalformed and the client is not asked to send it again.
        sum_ += static_cast<unsigned char>(c);
        if (raw_.size() < max_payload_) {
          raw_.push_back(c);
        } else {
          overflow_ = true;
        }
      }
      return std::nullopt;
    case State::kChecksumHigh:
      checksum_high_ = hex_digit(c);
      state_ = State::kChecksumLow;
      return std::nullopt;
    case State::kChecksumLow:
      checksum_low_ = hex_digit(c);
      state_ = State::kIdle;
      return finish();
  }
  return std::nullopt;
}

std::optional<FrameEvent> PacketDecoder::finish() {
  using Kind = FrameEvent::Kind;
  // Judged before the content, since a damaged packet can be resent while a malformed one would
  // only come back the same. Only the low eight bits count: a sum of 0x19a matches the digits
  // `9a`.
  if (checksum_high_ < 0 || checksum_low_ < 0 ||
      static_cast<unsigned>(checksum_high_ << 4 | checksum_low_) != (sum_ & 0xff)) {
    return FrameEvent{Kind::kBadChecksum, {}};
  }
  if (overflow_) return FrameEvent{Kind::kMalformed, {}};
  std::string payload;
  payload.reserve(raw_.size());
  for (std::size_t i = 0; i < raw_.size(); ++i) {
    if (raw_[i] != '}') {
      payload.push_back(raw_[i]);
    } else if (i + 1 < raw_.size()) {
      payload.push_back(static_cast<char>(raw_[++i] ^ 0x20));
    } else {
      return FrameEvent{Kind::kMalformed, {}};
    }
  }
  return FrameEvent{Kind::kPacket, std::move(payload)};
}

std::string encode_packet(std::string_view payload) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(payload.size() + 4);
  out.push_back('$');
  unsigned sum = 0;
  // Sums what goes out, escapes included: the payload `*` is sent as 0x7d 0x0a, which gives the
  // checksum `87`.
  auto put = [&](char c) {
    out.push_back(c);
    sum += static_cast<unsigned char>(c);
  };
  for (char c : payload) {
    if (needs_escape(c)) {
      put('}');
      put(static_cast<char>(c ^ 0x20));
    } else {
      put(c);
    }
  }
  out.push_back('#');
  out.push_back(kDigits[(sum >> 4) & 0xf]);
  out.push_back(kDigits[sum & 0xf]);
  return out;
}

}  // namespace gdb
