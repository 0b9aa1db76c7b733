#include "sim/timing/countdown.h"

namespace sim {

bool fast_forward_countdown(const Block& b, Cpu& cpu, BlockClock& clock, std::uint64_t stop_cycle) {
  const int r = b.countdown_register;
  const std::uint32_t n = cpu.reg(r);
  if (n < 2) return false;
  const std::uint64_t round_cycles = b.cost + 1;  // the branch back is taken
  std::uint64_t rounds = n - 1;
  // Round i starts at cycle() + i * round_cycles; the engine would stop at the first start at or
  // past stop_cycle (which is beyond cycle() here).
  const std::uint64_t to_stop = (stop_cycle - clock.cycle() + round_cycles - 1) / round_cycles;
  const bool stops = to_stop <= rounds;
  if (stops) rounds = to_stop;
  const auto left = static_cast<std::uint32_t>(n - rounds);
  clock.repeat(b, rounds);
  cpu.set_reg(r, left);
  if (stops) {
    // As `subs` left them: left = (left + 1) - 1, so Z = 0, C = 1 (no borrow).
    const std::uint32_t n_flag = left & 0x8000'0000u;
    const std::uint32_t v_flag = left == 0x7FFF'FFFFu ? 0x1000'0000u : 0;
    cpu.set_flags(n_flag | 0x2000'0000u | v_flag);
  }
  return stops;
}

}  // namespace sim
