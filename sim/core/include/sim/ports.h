#pragma once
// The digital I/O port pairs: 16-bit registers, also reachable as two bytes (odd port low byte, even
// port high byte). A pin drives its OUT level only as a plain output (DIR = 1, SEL1:SEL0 = 00); any
// other pin is undriven, which the board model treats as low.
#include <array>
#include <cstdint>

#include "chip/memory_map.h"

namespace sim {

class Ports {
 public:
  static constexpr int kPairs = chip::reg::kPortPairs;  // P1/P2 .. P9/P10
  static constexpr std::uint32_t kPairStride = chip::reg::kPortPairStride;
  static constexpr std::uint32_t kIn = chip::reg::kPortIn, kOut = chip::reg::kPortOut, kDir = chip::reg::kPortDir,
                                 kSel0 = chip::reg::kPortSel0, kSel1 = chip::reg::kPortSel1,
                                 kSelc = chip::reg::kPortSelc;

  // Offsets are relative to the port page (0x4000_4C00). Accesses outside the pairs read 0.
  std::uint32_t read(std::uint32_t offset, unsigned size) const;
  // Returns a mask of the ports (bit p for port p) whose driven levels may have changed.
  std::uint32_t write(std::uint32_t offset, unsigned size, std::uint32_t value);

  // Register byte of port p (1 to 10).
  std::uint8_t reg(int port, std::uint32_t offset) const { return bytes_[byte_index(port, offset)]; }
  bool driven(int port, int pin) const;
  // The levels of all eight pins of port p as driven (bit n: pin n high and a plain output).
  std::uint8_t driven_levels(int port) const {
    return static_cast<std::uint8_t>(reg(port, kOut) & reg(port, kDir) & ~reg(port, kSel0) & ~reg(port, kSel1));
  }
  bool plain_output(int port, int pin) const;
  // Primary peripheral function output (DIR = 1, SEL1:SEL0 = 01).
  bool primary_function_output(int port, int pin) const;

 private:
  static std::size_t byte_index(int port, std::uint32_t offset) {
    return static_cast<std::size_t>((port - 1) / 2) * kPairStride + offset + static_cast<std::uint32_t>((port - 1) % 2);
  }
  std::uint8_t read_byte(std::uint32_t offset) const;
  std::uint32_t write_byte(std::uint32_t offset, std::uint8_t value);

  std::array<std::uint8_t, kPairs * kPairStride> bytes_{};
};

}  // namespace sim
