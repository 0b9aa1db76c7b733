#pragma once
// From port pins to the link lines of the driver chain: which pin of which port carries each line
// of the board. A store reaches only the lines of the ports whose driven levels it changed, in line
// order.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "chain/driver_chain.h"
#include "sim/board/board_profile.h"
#include "sim/machine/ports.h"

namespace sim {

class PinRouter {
 public:
  explicit PinRouter(const BoardProfile& board) {
    std::array<std::array<std::uint32_t, 8>, Ports::kPorts + 1> line_of{};  // line bit of port p, pin n
    for (int l = 0; l < chain::kLineCount; ++l) {
      const auto& pin = board.lines[static_cast<std::size_t>(l)];
      if (!pin) continue;
      line_of[pin->port][pin->pin] = 1u << l;
      pin_mask_[pin->port] |= static_cast<std::uint8_t>(1u << pin->pin);
      ports_with_lines_ |= 1u << pin->port;
    }
    for (std::size_t p = 0; p < line_of.size(); ++p)
      for (unsigned pins = 0; pins < 256; ++pins)
        for (unsigned n = 0; n < 8; ++n)
          if (pins & (1u << n)) lines_of_[p][pins] |= line_of[p][n];
  }

  // Calls emit(line, level) for every line whose level changed; `changed_ports` has bit p for
  // each port p whose driven levels may have changed.
  template <class Emit>
  void route(std::uint32_t changed_ports, const Ports& ports, Emit&& emit) {
    changed_ports &= ports_with_lines_;
    std::uint32_t lines = 0;
    while (changed_ports != 0) {
      const int p = std::countr_zero(changed_ports);
      changed_ports &= changed_ports - 1;
      auto diff = static_cast<std::uint8_t>((ports.driven_levels(p) ^ state_.seen[p]) & pin_mask_[p]);
      state_.seen[p] ^= diff;
      lines |= lines_of_[p][diff];
    }
    emit_lines(lines, emit);
  }

  // Whether the pins `toggled` of pair `pair` (odd port in the low byte) include any that carry
  // a line.
  bool moves_lines(std::uint32_t pair, std::uint16_t toggled) const {
    std::uint16_t mask;
    std::memcpy(&mask, &pin_mask_[2 * pair + 1], sizeof mask);
    return (toggled & mask) != 0;
  }

  // As route(), for the pins of one pair of ports (odd port in the low byte) after a store to its
  // OUT register: `toggled` holds the pair's pins whose driven levels changed.
  template <class Emit>
  void route_pair(std::uint32_t pair, std::uint16_t toggled, const Ports& ports, Emit&& emit) {
    const std::uint32_t odd = 2 * pair + 1;
    std::uint16_t mask, seen;
    std::memcpy(&mask, &pin_mask_[odd], sizeof mask);
    if ((toggled & mask) == 0) return;
    std::memcpy(&seen, &state_.seen[odd], sizeof seen);
    const auto diff = static_cast<std::uint16_t>((ports.driven_pair(pair) ^ seen) & mask);
    seen ^= diff;
    std::memcpy(&state_.seen[odd], &seen, sizeof seen);
    emit_lines(lines_of_[odd][diff & 0xFFu] | lines_of_[odd + 1][diff >> 8], emit);
  }

  bool level(chain::Line line) const { return state_.level[static_cast<int>(line)]; }

  // The levels last routed: of the pins that carry lines, by port, and of the lines.
  struct State {
    std::array<std::uint8_t, Ports::kPorts + 1> seen{};
    std::array<bool, chain::kLineCount> level{};
  };
  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  // Each line of `lines` changes level, in line order.
  template <class Emit>
  void emit_lines(std::uint32_t lines, Emit& emit) {
    while (lines != 0) {
      const int l = std::countr_zero(lines);
      lines &= lines - 1;
      state_.level[l] = !state_.level[l];
      emit(static_cast<chain::Line>(l), state_.level[l]);
    }
  }

  // The line bits of port p's pins in the pin mask n.
  std::array<std::array<std::uint32_t, 256>, Ports::kPorts + 1> lines_of_{};
  std::array<std::uint8_t, Ports::kPorts + 1> pin_mask_{};  // the pins of port p that carry lines
  std::uint32_t ports_with_lines_ = 0;
  State state_;
};

}  // namespace sim
