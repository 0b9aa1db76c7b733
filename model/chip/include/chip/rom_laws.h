#pragma once
// What the ROM's clock-system routines do to the clock-system registers, as this project's board
// model has them. The board simulator's ROM and the host recorder both apply these laws.
#include <cstdint>

#include "chip/clock_tree.h"
#include "chip/reset_values.h"
#include "chip/rom.h"

namespace chip::rom_laws {

constexpr std::uint32_t with_field(std::uint32_t value, unsigned shift, std::uint32_t field) {
  using clock_tree::kFieldMask;
  return (value & ~(kFieldMask << shift)) | ((field & kFieldMask) << shift);
}

// CS_configureSignal: the named signal runs from `source` divided by 2^(divider >> 28). A value
// that names none of the four signals changes nothing.
constexpr std::uint32_t configure_signal(std::uint32_t ctl1, std::uint32_t signal, std::uint32_t source,
                                         std::uint32_t divider) {
  clock_tree::SignalFields f{};
  switch (signal) {
    case rom::kSignalAclk: f = clock_tree::kAclkFields; break;
    case rom::kSignalMclk: f = clock_tree::kMclkFields; break;
    case rom::kSignalSmclk: f = clock_tree::kSmclkFields; break;
    case rom::kSignalHsmclk: f = clock_tree::kHsmclkFields; break;
    default: return ctl1;
  }
  return with_field(with_field(ctl1, f.source_shift, source), f.divider_shift, divider >> rom::kDividerShift);
}

// CS_setDcoTarget: the DCO range and signed tune that reach `hertz` under the trim law with the
// smallest tune; a frequency out of every range's reach leaves CTL0 unchanged.
constexpr std::uint32_t set_dco_target(std::uint32_t ctl0, std::uint32_t hertz) {
  using namespace clock_tree;
  std::int64_t best_tune = 0;
  std::uint32_t best_range = kDcoRanges;
  for (std::uint32_t range = 0; range < kDcoRanges; ++range) {
    const std::int64_t centre = kDcoRangeCentreHz[range];
    // Nearest tune: round(hertz * 1536 / centre) - 1536, halves away from zero.
    const std::int64_t scaled = static_cast<std::int64_t>(hertz) * kDcoTuneDenominator;
    const std::int64_t tune = (scaled + centre / 2) / centre - kDcoTuneDenominator;
    if (tune < -512 || tune > 511) continue;
    if (best_range == kDcoRanges || (tune < 0 ? -tune : tune) < (best_tune < 0 ? -best_tune : best_tune)) {
      best_tune = tune;
      best_range = range;
    }
  }
  if (best_range == kDcoRanges) return ctl0;
  return (best_range << kDcoRangeShift) | (static_cast<std::uint32_t>(best_tune) & kDcoTuneMask);
}

static_assert(configure_signal(reset::kCsCtl1, rom::kSignalMclk, 4, 0x1000'0000) == 0x0001'0034);
static_assert(clock_tree::dco_frequency(set_dco_target(reset::kCsCtl0, 12'000'000)) == 12'000'000);

}  // namespace chip::rom_laws
