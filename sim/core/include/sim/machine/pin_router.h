#pragma once
// From port pins to the link lines of the driver chain: which pin of which port carries each line
// of the board. A store reaches only the lines of the ports whose driven levels it changed, in line
// order.
#include <array>
#include <bit>
#include <cstdint>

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
      auto diff = static_cast<std::uint8_t>((ports.driven_levels(p) ^ seen_[p]) & pin_mask_[p]);
      seen_[p] ^= diff;
      lines |= lines_of_[p][diff];
    }
    while (lines != 0) {
      const int l = std::countr_zero(lines);
      lines &= lines - 1;
      level_[l] = !level_[l];
      emit(static_cast<chain::Line>(l), level_[l]);
    }
  }

  bool level(chain::Line line) const { return level_[static_cast<int>(line)]; }

  // The levels last routed.
  struct State {
    std::array<std::uint8_t, Ports::kPorts + 1> seen;
    std::array<bool, chain::kLineCount> level;
  };
  State save() const { return {seen_, level_}; }
  void restore(const State& s) {
    seen_ = s.seen;
    level_ = s.level;
  }

 private:
  // The line bits of port p's pins in the pin mask n.
  std::array<std::array<std::uint32_t, 256>, Ports::kPorts + 1> lines_of_{};
  std::array<std::uint8_t, Ports::kPorts + 1> pin_mask_{};  // the pins of port p that carry lines
  std::array<std::uint8_t, Ports::kPorts + 1> seen_{};      // their levels as last routed
  std::uint32_t ports_with_lines_ = 0;
  std::array<bool, chain::kLineCount> level_{};
};

}  // namespace sim
