#pragma once
// Hex text as the remote protocol writes it: numbers big-endian in lower-case digits, register
// values and memory as little-endian byte pairs.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gdb {

// A hex number of 1 to 8 digits; nullopt on an empty field, a non-hex digit or overflow.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text);

// Pairs of hex digits to bytes; nullopt on an odd length or a non-hex digit.
std::optional<std::vector<std::uint8_t>> parse_hex_bytes(std::string_view text);

void append_hex_bytes(std::string& out, std::span<const std::uint8_t> bytes);
// Four bytes, least significant first: the byte order of the target.
void append_hex_le32(std::string& out, std::uint32_t value);
std::optional<std::uint32_t> parse_hex_le32(std::string_view eight_digits);

}  // namespace gdb
