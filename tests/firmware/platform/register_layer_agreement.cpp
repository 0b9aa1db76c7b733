// The firmware keeps its own register layer, written apart from the board model so that a wrong
// address in one is not copied into the other. This file only compiles when the two agree: register
// addresses and bits, ROM table words and argument codes, and the clock-tree laws over every source,
// divider, DCO setting and crystal state.
#include <cstdint>
#include <initializer_list>

#include "board/clock_codes.h"
#include "chip/clock_tree.h"
#include "chip/memory_map.h"
#include "chip/rom.h"
#include "platform/clock_tree.h"
#include "platform/rom.h"
#include "platform_backend/registers.h"

namespace {

namespace model = chip::reg;

constexpr bool ports_agree() {
  for (unsigned port = 1; port <= 2 * model::kPortPairs; ++port)
    for (std::uint32_t offset : {model::kPortOut, model::kPortDir, model::kPortSel0, model::kPortSel1})
      if (reg::port_register(port, offset) != model::port_register(port, offset)) return false;
  return reg::kPortPairBase == chip::memory_map::kPortPage && reg::kPortPairStride == model::kPortPairStride;
}
static_assert(ports_agree());
static_assert(reg::kPortOut == model::kPortOut && reg::kPortDir == model::kPortDir &&
              reg::kPortSel0 == model::kPortSel0 && reg::kPortSel1 == model::kPortSel1);

static_assert(reg::kWatchdogCtl == model::kWatchdogCtl);
static_assert(reg::kWatchdogPassword == model::kWatchdogPassword && reg::kWatchdogHold == model::kWatchdogHold);

static_assert(reg::kCsKey == model::kCsKey && reg::kCsCtl0 == model::kCsCtl0 && reg::kCsCtl1 == model::kCsCtl1 &&
              reg::kCsClken == model::kCsClken && reg::kCsIfg == model::kCsIfg &&
              reg::kCsClrifg == model::kCsClrifg);
static_assert(reg::kCsUnlock == model::kCsUnlockKey);
static_assert(reg::kCsLowFrequencyCrystalFault == model::kCsLowFrequencyCrystalFault &&
              reg::kCsHighFrequencyCrystalFault == model::kCsHighFrequencyCrystalFault);

static_assert(reg::kFlashBank0ReadCtl == model::kFlashBank0ReadCtl &&
              reg::kFlashBank1ReadCtl == model::kFlashBank1ReadCtl);
static_assert(reg::kFlashReadBuffering == model::kFlashReadBuffering);
static_assert(reg::kScbCpacr == model::kCpacr && reg::kCpacrFpuFullAccess == model::kCpacrFpuFullAccess);
static_assert(reg::kSysctlSramBanken == model::kSramBanken);

static_assert(rom::kClockSystemTablePointer == chip::rom::pointer_word(chip::rom::kClockSystemTable));
static_assert(rom::kPreludeTablePointer == chip::rom::pointer_word(chip::rom::kPreludeTable));
static_assert(rom::kConfigureSignalEntry == chip::rom::kConfigureSignalEntry &&
              rom::kSetDcoTargetEntry == chip::rom::kSetDcoTargetEntry &&
              rom::kPreludeCallEntry == chip::rom::kPreludeCallEntry);
static_assert(clock_codes::kAclk == chip::rom::kSignalAclk && clock_codes::kMclk == chip::rom::kSignalMclk &&
              clock_codes::kSmclk == chip::rom::kSignalSmclk && clock_codes::kHsmclk == chip::rom::kSignalHsmclk);
static_assert(clock_codes::kDivideBy2 == 1u << chip::rom::kDividerShift &&
              clock_codes::kDivideBy4 == 2u << chip::rom::kDividerShift);
static_assert(clock_codes::kReferenceOscillator ==
                  static_cast<std::uint32_t>(chip::clock_tree::Source::kReferenceOscillator) &&
              clock_codes::kDco == static_cast<std::uint32_t>(chip::clock_tree::Source::kDco) &&
              clock_codes::kMhz24Oscillator == static_cast<std::uint32_t>(chip::clock_tree::Source::kMhz24Oscillator));

// Both laws on the same register values give every signal the same frequency.
constexpr bool laws_agree(std::uint32_t ctl0, std::uint32_t ctl1, std::uint32_t clken, bool lf_fault, bool hf_fault) {
  const ::clock_tree::Registers firmware{ctl0, ctl1, clken, lf_fault, hf_fault};
  const chip::clock_tree::Registers board{ctl0, ctl1, clken, lf_fault, hf_fault};
  constexpr struct {
    ::clock_tree::Signal firmware;
    chip::clock_tree::Signal board;
  } kSignals[] = {{::clock_tree::Signal::kAclk, chip::clock_tree::Signal::kAclk},
                  {::clock_tree::Signal::kMclk, chip::clock_tree::Signal::kMclk},
                  {::clock_tree::Signal::kSmclk, chip::clock_tree::Signal::kSmclk},
                  {::clock_tree::Signal::kHsmclk, chip::clock_tree::Signal::kHsmclk},
                  {::clock_tree::Signal::kBclk, chip::clock_tree::Signal::kBclk}};
  for (const auto& s : kSignals)
    if (::clock_tree::signal_frequency(s.firmware, firmware) != chip::clock_tree::signal_frequency(s.board, board))
      return false;
  return true;
}

// Every source code and divider in each signal's fields, with each crystal state and reference
// select, the rest of CTL1 at its reset value.
constexpr bool ctl1_fields_agree() {
  constexpr unsigned kShifts[] = {0, 4, 8, 16, 20, 24, 28};
  for (unsigned shift : kShifts)
    for (std::uint32_t value = 0; value < 8; ++value)
      for (std::uint32_t bclk : {0u, 1u << 12})
        for (std::uint32_t clken : {0x0Fu, 0x800Fu})
          for (int faults = 0; faults < 4; ++faults) {
            const std::uint32_t ctl1 = (0x0000'0033u & ~(7u << shift)) | (value << shift) | bclk;
            if (!laws_agree(0x0001'0000, ctl1, clken, (faults & 1) != 0, (faults & 2) != 0)) return false;
          }
  return true;
}
static_assert(ctl1_fields_agree());

// Every DCO range code (6 and 7 included) with every tune.
constexpr bool dco_agrees() {
  for (std::uint32_t range = 0; range < 8; ++range)
    for (std::uint32_t tune = 0; tune < 1024; ++tune)
      if (::clock_tree::dco_frequency((range << 16) | tune) != chip::clock_tree::dco_frequency((range << 16) | tune))
        return false;
  return true;
}
static_assert(dco_agrees());

}  // namespace
