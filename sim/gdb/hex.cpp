/*
 * Converts between hex text and bytes or 32-bit values. Parsers take either letter case and return
 * nullopt for malformed text, never a partial result; the append functions write lower case at the
 * end of the caller's string. Plain numbers are read most significant digit first, while the le32
 * pair uses memory order, lowest byte first.
 */
#include "hex.h"

namespace gdb {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Leading zeros are legal; count only significant digits against the width.
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Nine significant digits would shift the first one out of 32 bits. "0000000012" passes as "12",
  // and "000" keeps one digit and gives 0.
  if (text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int d = digit_value(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return value;
}

std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text) {
  // Empty text is valid here and gives no bytes, whereas parse_hex_u32() refuses it.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit_value(text[i]);
    int lo = digit_value(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
  }
  return bytes;
}

void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xf]);
  }
}

// 0x20000100 is appended as "00010020".
void append_hex_le32(std::string& out, std::uint32_t value) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
      static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
  append_hex_bytes(out, bytes);
}

std::optional<std::uint32_t> parse_hex_le32(std::string_view eight_digits) {
  // Exactly eight digits guarantee the four bytes indexed below.
  if (eight_digits.size() != 8) return std::nullopt;
  auto bytes = parse_hex_bytes(eight_digits);
  if (!bytes) return std::nullopt;
  const auto& b = *bytes;
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace gdb
