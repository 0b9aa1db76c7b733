/*
 * Models the clock registers behind a key lock and tells when a change moves MCLK. Stores pass
 * through store(), which checks the lock, merges the written bytes into the register and compares
 * the MCLK frequency derived from the registers before and after. The two configuration calls at
 * the end change the same control registers and report the same comparison through their return
 * value.
 */
#include "sim/machine/clock_system.h"

#include "chip/rom_laws.h"

namespace sim {
namespace {

namespace r = chip::reg;
constexpr std::uint32_t kKey = r::kCsKey - r::kCsBase, kCtl0 = r::kCsCtl0 - r::kCsBase,
                        kCtl1 = r::kCsCtl1 - r::kCsBase, kClken = r::kCsClken - r::kCsBase,
                        kIfg = r::kCsIfg - r::kCsBase, kClrifg = r::kCsClrifg - r::kCsBase;
constexpr std::uint32_t kBlockSize = 0x100;  // the registers; the rest of the page reads 0

}  // namespace

ClockSystem::ClockSystem(AccessLog& log, std::uint32_t base) : LoggedPage("clock system", base, log) {
  static_assert(r::kCsBase == chip::memory_map::kClockSystemPage);
}

clock_tree::Registers ClockSystem::clocks() const {
  // A crystal's fault flag is set again at once after a clear, so a readback always sees it.
  return {state_.ctl0, state_.ctl1, state_.clken, (state_.ifg & r::kCsLowFrequencyCrystalFault) != 0,
          (state_.ifg & r::kCsHighFrequencyCrystalFault) != 0};
}

std::uint32_t ClockSystem::frequency(clock_tree::Signal signal) const {
  return clock_tree::signal_frequency(signal, clocks());
}

// Maps a word-aligned offset to its storage, or null past the register block. The key, IFG and
// CLRIFG never get here, as store() handles them first.
std::uint32_t* ClockSystem::writable(std::uint32_t offset) {
  switch (offset) {
    case kCtl0: return &state_.ctl0;
    case kCtl1: return &state_.ctl1;
    case kClken: return &state_.clken;
    default: return offset < kBlockSize ? &state_.other[offset / 4] : nullptr;
  }
}

std::uint32_t ClockSystem::read_word(std::uint32_t offset) const {
  switch (offset) {
    // The key reads back as the unlock value only while the registers are unlocked.
    case kKey: return state_.unlocked ? kUnlockKey : 0;
    case kCtl0: return state_.ctl0;
    case kCtl1: return state_.ctl1;
    case kClken: return state_.clken;
    case kIfg: return state_.ifg;
    case kClrifg: return 0;
    default: return offset < kBlockSize ? state_.other[offset / 4] : 0;
  }
}

LoggedPage::Store ClockSystem::store(std::uint32_t offset, unsigned size, std::uint32_t value) {
  Store result;
  if (offset >= kBlockSize) {
    result.ignored = true;
    return result;
  }
  const std::uint32_t word_off = offset & ~3u;
  const unsigned shift = 8 * (offset - word_off);
  // The mask selects the written bytes within the word: a byte store at offset 5 has word offset
  // 4, shift 8 and mask 0xFF00. A size of 4 is handled apart because shifting a 32-bit value by 32
  // is undefined.
  const std::uint32_t mask = (size >= 4 ? 0xFFFF'FFFFu : ((1u << (8 * size)) - 1)) << shift;
  if (word_off == kKey) {
    // Any store to the key decides the lock anew, so one that does not match locks the registers
    // again.
    state_.unlocked = ((value << shift) & mask) == kUnlockKey;
  } else if (!state_.unlocked) {
    // A locked store changes no register, but it is counted and marked as ignored for the log.
    result.ignored = true;
    ++state_.locked_writes;
  } else if (word_off == kIfg) {
    result.ignored = true;  // IFG is read only
  } else if (word_off == kClrifg) {
    // A clear of a crystal fault flag: the crystal is absent, so the flag is set again at once.
  } else if (std::uint32_t* reg = writable(word_off)) {
    // Taken before the register changes, so a store that leaves MCLK at the same frequency reports
    // no clock change.
    const std::uint32_t before_mclk = frequency(clock_tree::Signal::kMclk);
    *reg = (*reg & ~mask) | ((value << shift) & mask);
    result.effect.clocks_changed = frequency(clock_tree::Signal::kMclk) != before_mclk;
  }
  return result;
}

// Works on the state directly: the key lock is not consulted and nothing is logged. Returns true
// only when the MCLK frequency differs afterwards.
bool ClockSystem::configure_signal(std::uint32_t signal, std::uint32_t source, std::uint32_t divider) {
  const std::uint32_t before = frequency(clock_tree::Signal::kMclk);
  state_.ctl1 = chip::rom_laws::configure_signal(state_.ctl1, signal, source, divider);
  return frequency(clock_tree::Signal::kMclk) != before;
}

bool ClockSystem::set_dco_target(std::uint32_t hertz) {
  const std::uint32_t before = frequency(clock_tree::Signal::kMclk);
  state_.ctl0 = chip::rom_laws::set_dco_target(state_.ctl0, hertz);
  return frequency(clock_tree::Signal::kMclk) != before;
}

}  // namespace sim
