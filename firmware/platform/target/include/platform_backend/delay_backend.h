#pragma once
// Target busy-wait, exact under this timing model of the Cortex-M4 (zero-wait-state memory):
//   NOP, MOVS, MOVW, MOVT, SUBS      1 cycle each
//   BNE taken                        2 cycles (1 + pipeline refill of 1)
//   BNE not taken                    1 cycle
// Real flash adds wait states and fetch-alignment effects that this model leaves out; the board
// simulator's cycle model uses the same figures, so there the count is exact.
//
// Short waits are runs of NOPs. Longer ones are a counting loop:
//   setup    MOVS or MOVW (and MOVT for counts above 16 bits)     s cycles
//   loop     SUBS + taken BNE, count - 1 times                    3 cycles each
//   last     SUBS + BNE falling through                           2 cycles
//   pad      0 to 2 NOPs
// so N = s + 3 * count - 1 + pad.
#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kLongestNopRun = 8;

struct DelayLoop {
  std::uint32_t setup_cycles;
  std::uint32_t count;
  std::uint32_t pad;
};

constexpr DelayLoop plan_delay_loop(std::uint32_t cycles) {
  for (std::uint32_t setup = 1; setup <= 2; ++setup) {
    const std::uint32_t count = (cycles - setup + 1) / 3;
    const std::uint32_t pad = (cycles - setup + 1) % 3;
    const bool fits = setup == 2 || count <= 0xFFFF;
    if (fits) return {setup, count, pad};
  }
  return {0, 0, 0};
}

constexpr std::uint32_t loop_cycles(const DelayLoop& loop) {
  return loop.setup_cycles + 3 * loop.count - 1 + loop.pad;
}
static_assert(loop_cycles(plan_delay_loop(15)) == 15);
static_assert(loop_cycles(plan_delay_loop(250'000)) == 250'000);
static_assert(loop_cycles(plan_delay_loop(1'000'000)) == 1'000'000);
static_assert(loop_cycles(plan_delay_loop(50'000'000)) == 50'000'000);
static_assert(loop_cycles(plan_delay_loop(196'607)) == 196'607);  // largest 16-bit count
static_assert(loop_cycles(plan_delay_loop(196'608)) == 196'608);  // first count needing MOVT

template <std::uint32_t kCycles>
[[gnu::always_inline]] inline void delay_cycles() {
  if constexpr (kCycles == 0) {
  } else if constexpr (kCycles <= kLongestNopRun) {
    asm volatile(".rept %c0\n\tnop\n\t.endr" : : "i"(kCycles));
  } else {
    constexpr DelayLoop loop = plan_delay_loop(kCycles);
    static_assert(loop_cycles(loop) == kCycles);
    std::uint32_t counter;
    if constexpr (loop.setup_cycles == 1) {
      asm volatile(
          "movw %[n], #%c[count]\n"
          "1:\n\t"
          "subs %[n], %[n], #1\n\t"
          "bne 1b\n\t"
          ".rept %c[pad]\n\tnop\n\t.endr"
          : [n] "=&l"(counter)
          : [count] "i"(loop.count), [pad] "i"(loop.pad)
          : "cc");
    } else {
      asm volatile(
          "movw %[n], #%c[low]\n\t"
          "movt %[n], #%c[high]\n"
          "1:\n\t"
          "subs %[n], %[n], #1\n\t"
          "bne 1b\n\t"
          ".rept %c[pad]\n\tnop\n\t.endr"
          : [n] "=&l"(counter)
          : [low] "i"(loop.count & 0xFFFF), [high] "i"(loop.count >> 16), [pad] "i"(loop.pad)
          : "cc");
    }
  }
}

}  // namespace platform
