#pragma once
// How the pages carry a run's frames compactly: bytes as base64 given in pieces, and whole numbers
// as a JSON array of steps from the one before.
#include <cstddef>
#include <cstdint>
#include <ostream>

namespace html {

// Base64 of a byte stream given in pieces: the same text as of the whole at once.
class Base64 {
 public:
  explicit Base64(std::ostream& out) : out_(out) {}
  void add(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      carry_[held_++] = bytes[i];
      if (held_ == 3) put(3);
    }
  }
  void finish() {
    if (held_ > 0) put(held_);
  }

 private:
  void put(std::size_t n) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uint32_t v = static_cast<std::uint32_t>(carry_[0]) << 16;
    if (n > 1) v |= static_cast<std::uint32_t>(carry_[1]) << 8;
    if (n > 2) v |= carry_[2];
    const char quad[4] = {kDigits[(v >> 18) & 63], kDigits[(v >> 12) & 63],
                          n > 1 ? kDigits[(v >> 6) & 63] : '=', n > 2 ? kDigits[v & 63] : '='};
    out_.write(quad, 4);
    held_ = 0;
  }
  std::ostream& out_;
  std::uint8_t carry_[3] = {};
  std::size_t held_ = 0;
};

// A JSON array of whole-number steps, each value as the step from the one before, so that a frame
// costs a few characters and the sum stays exact.
class Steps {
 public:
  Steps(std::ostream& out, std::int64_t start) : out_(out), previous_(start) { out_ << '['; }
  void add(std::int64_t value) {
    if (!first_) out_ << ',';
    first_ = false;
    out_ << value - previous_;
    previous_ = value;
  }
  void finish() { out_ << ']'; }

 private:
  std::ostream& out_;
  std::int64_t previous_;
  bool first_ = true;
};

}  // namespace html
