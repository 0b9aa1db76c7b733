/*
 * Keeps the port registers as bytes in a shared page and works out which output pins a store
 * moves. Ports come in pairs whose registers interleave, one byte lane for each port. After a
 * store, the driven levels are recomputed from OUT, DIR, SEL0 and SEL1 and compared with the IN
 * byte, which holds the previous levels; a difference updates IN and is returned as a mask with
 * one bit per port.
 */
#include "sim/machine/ports.h"

namespace sim {
bool Ports::plain_output(int port, int pin) const {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << pin);
  return (reg(port, kDir) & bit) && !(reg(port, kSel0) & bit) && !(reg(port, kSel1) & bit);
}

bool Ports::primary_function_output(int port, int pin) const {
  const std::uint8_t bit = static_cast<std::uint8_t>(1u << pin);
  return (reg(port, kDir) & bit) && (reg(port, kSel0) & bit) && !(reg(port, kSel1) & bit);
}

std::uint32_t Ports::write_byte(std::uint32_t offset, std::uint8_t value) {
  if (offset >= kPairBytes) return 0;
  const std::uint32_t r = offset % kPairStride;
  const std::uint32_t reg_offset = r & ~1u;
  // Subtracting the register offset leaves the start of the pair plus 0 or 1 for the lane, so
  // adding a register's offset gives that port's own byte.
  const std::uint32_t lane = offset - reg_offset;  // the port's IN byte
  switch (reg_offset) {
    case kIn: return 0;  // read only
    // Each set bit flips SEL0 and SEL1 together before the levels are recomputed, so a pin going
    // from 00 to 11 never passes through 01 or 10.
    case kSelc:
      page_[lane + kSel0] ^= value;
      page_[lane + kSel1] ^= value;
      break;
    case kOut: case kDir: case kSel0: case kSel1: page_[offset] = value; break;
    default: page_[offset] = value; return 0;  // no effect on the pins
  }
  // Only pins that are outputs with both select bits clear can read high here; the rest count as
  // 0.
  const auto driven = static_cast<std::uint8_t>(page_[lane + kOut] & page_[lane + kDir] &
                                                ~page_[lane + kSel0] & ~page_[lane + kSel1]);
  const auto toggled = static_cast<std::uint8_t>(driven ^ page_[lane]);
  if (toggled == 0) return 0;
  page_[lane] = driven;
  // Ports are numbered from 1: the second lane of pair 1 is 1 * 2 + 1 + 1 = port 4, returned as
  // bit 4.
  const std::uint32_t port = (offset / kPairStride) * 2 + 1 + (r & 1);
  // Toggles accumulate, so several byte writes to one port within a store add up.
  toggled_[port] |= toggled;
  return 1u << port;
}

std::uint32_t Ports::read(std::uint32_t offset, unsigned size) const {
  std::uint32_t v = 0;
  // Bytes beyond the last pair read as 0.
  for (unsigned i = 0; i < size; ++i)
    if (offset + i < kPairBytes) v |= std::uint32_t{page_[offset + i]} << (8 * i);
  return v;
}

// A 16-bit store to a whole DIR, SEL0 or SEL1 register sets both ports of the pair at once.
std::uint32_t Ports::write_pair(std::uint32_t offset, std::uint16_t value) {
  // Both bytes are stored before the levels are computed, so the two ports change in one step
  // rather than one after the other.
  const std::uint32_t pair = offset - offset % kPairStride;
  page_[offset] = static_cast<std::uint8_t>(value);
  page_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  const auto driven =
      static_cast<std::uint16_t>(half(pair + kOut) & half(pair + kDir) & ~half(pair + kSel0) & ~half(pair + kSel1));
  return ports_of(pair / kPairStride, drive(pair / kPairStride, driven));
}

// Any store but a 16-bit one to OUT; the plain output pins of every pair follow it.
std::uint32_t Ports::write_other(std::uint32_t offset, unsigned size, std::uint32_t value) {
  std::uint32_t changed = 0;
  const std::uint32_t r = offset % kPairStride;
  if (size == 1) {
    changed = write_byte(offset, static_cast<std::uint8_t>(value));
  } else if (size == 2 && offset < kPairBytes && (r == kDir || r == kSel0 || r == kSel1)) {
    changed = write_pair(offset, static_cast<std::uint16_t>(value));
  } else {
    // Everything else, such as a word or a 16-bit SELC store, is applied byte by byte from the
    // lowest address up.
    for (unsigned i = 0; i < size; ++i)
      changed |= write_byte(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
  }
  // The byte and pair writes do not maintain plain_, so it is rebuilt here after each such store.
  update_plain_outputs();
  return changed;
}

void Ports::update_plain_outputs() {
  for (std::uint32_t pair = 0; pair < static_cast<std::uint32_t>(kPairs); ++pair) {
    const std::uint32_t at = pair * kPairStride;
    plain_[pair] =
        static_cast<std::uint16_t>(half(at + kDir) & ~half(at + kSel0) & ~half(at + kSel1));
  }
}

}  // namespace sim
