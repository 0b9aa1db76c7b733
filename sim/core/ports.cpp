/*
 * Models the port registers, which lie in pairs: the even byte of a register belongs to the
 * odd-numbered port, the next byte to the even-numbered one. Wider reads and writes are split into
 * bytes, and a write returns a mask of the ports whose pins it may affect. Input reads are
 * computed from the output registers instead of being stored.
 */
#include "sim/ports.h"

namespace sim {

bool Ports::plain_output(int port, int pin) const {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << pin);
  return (reg(port, kDir) & bit) && !(reg(port, kSel0) & bit) && !(reg(port, kSel1) & bit);
}

bool Ports::primary_function_output(int port, int pin) const {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << pin);
  return (reg(port, kDir) & bit) && (reg(port, kSel0) & bit) && !(reg(port, kSel1) & bit);
}

bool Ports::driven(int port, int pin) const {
  return plain_output(port, pin) && (reg(port, kOut) & (1u << pin));
}

std::uint8_t Ports::read_byte(std::uint32_t offset) const {
  if (offset >= bytes_.size()) return 0;
  const std::uint32_t r = offset % kPairStride;
  // Offset 0 of the first pair is port 1 and offset 1 is port 2; one kPairStride further they are
  // ports 3 and 4.
  const int port = static_cast<int>(offset / kPairStride) * 2 + 1 + static_cast<int>(r & 1);
  // Nothing outside drives the pins in this model, so a pin reads high only if it is a plain
  // output set high.
  if ((r & ~1u) == kIn) {
    std::uint8_t in = 0;
    for (int pin = 0; pin < 8; ++pin)
      if (driven(port, pin)) in |= static_cast<std::uint8_t>(1u << pin);
    return in;
  }
  if ((r & ~1u) == kSelc) return 0;
  return bytes_[offset];
}

std::uint32_t Ports::write_byte(std::uint32_t offset, std::uint8_t value) {
  if (offset >= bytes_.size()) return 0;
  const std::uint32_t r = offset % kPairStride;
  const std::uint32_t reg_offset = r & ~1u;
  const int port = static_cast<int>(offset / kPairStride) * 2 + 1 + static_cast<int>(r & 1);
  if (reg_offset == kIn) return 0;  // read only
  // Writing SELC flips the same bits in SEL0 and SEL1 at once, so a pin can go from 00 to 11
  // without passing through another function. With SEL0 = 0x01 and SEL1 = 0x00, writing 0x03
  // leaves 0x02 and 0x03.
  if (reg_offset == kSelc) {
    bytes_[offset - r + kSel0 + (r & 1)] ^= value;
    bytes_[offset - r + kSel1 + (r & 1)] ^= value;
  } else {
    // An unchanged value reports no port, which spares the caller a needless pin update.
    if (bytes_[offset] == value) return 0;
    bytes_[offset] = value;
  }
  const bool affects_pins = reg_offset == kOut || reg_offset == kDir || reg_offset == kSel0 ||
                            reg_offset == kSel1 || reg_offset == kSelc;
  // Bit n stands for port n, so port 3 gives 0x08 and bit 0 stays unused.
  return affects_pins ? (1u << port) : 0;
}

std::uint32_t Ports::read(std::uint32_t offset, unsigned size) const {
  if (size == 1) return read_byte(offset);
  std::uint32_t v = 0;
  // Little-endian: the byte at the lowest offset becomes the lowest byte of the result.
  for (unsigned i = 0; i < size; ++i) v |= std::uint32_t{read_byte(offset + i)} << (8 * i);
  return v;
}

std::uint32_t Ports::write(std::uint32_t offset, unsigned size, std::uint32_t value) {
  if (size == 1) return write_byte(offset, static_cast<std::uint8_t>(value));
  std::uint32_t changed = 0;
  for (unsigned i = 0; i < size; ++i) changed |= write_byte(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
  return changed;
}

}  // namespace sim
