/*
 * Holds the system registers behind the firmware's reads, writes and ROM calls, and logs all
 * three. Writes to the clock system count only while it is unlocked, which a key written to its
 * first word controls. The clock frequencies are not stored but derived from the control registers
 * at each query. A change of MCLK is therefore found by comparing the frequency before and after
 * an update, and is returned so that the caller can adjust its time base.
 */
#include "sim/system_registers.h"

#include <cstdio>

#include "chip/rom_laws.h"

namespace sim {

namespace a = reg_address;

// Collects what the clock tree computes from; the last two fields are the crystal fault flags,
// bits 0 and 1 of IFG.
clock_tree::Registers SystemRegisters::clocks() const {
  // A crystal's fault flag is set again at once after a clear, so a readback always sees it.
  return {ctl0_, ctl1_, clken_, (ifg_ & 1) != 0, (ifg_ & 2) != 0};
}

std::uint32_t SystemRegisters::frequency(clock_tree::Signal signal) const {
  return clock_tree::signal_frequency(signal, clocks());
}

// Gives the storage behind a clock register, or null from 0x100 on. The offset must be
// word-aligned, since the named registers match exactly.
std::uint32_t* SystemRegisters::cs_register(std::uint32_t offset) {
  switch (offset) {
    case 0x04: return &ctl0_;
    case 0x08: return &ctl1_;
    case 0x30: return &clken_;
    default: return offset < 0x100 ? &cs_other_[offset / 4] : nullptr;
  }
}

// Expects a word-aligned address except for the watchdog, which is matched at its own address;
// anything not modelled reads as 0.
std::uint32_t SystemRegisters::read_word(std::uint32_t address) const {
  if (address == a::kWatchdogCtl) return watchdog_ctl_;
  if (address >= a::kCsBase && address < a::kCsBase + 0x100) {
    const std::uint32_t off = address - a::kCsBase;
    switch (off) {
      // The key reads back only while the registers are unlocked.
      case 0x00: return unlocked_ ? kCsUnlockKey : 0;
      case 0x04: return ctl0_;
      case 0x08: return ctl1_;
      case 0x30: return clken_;
      case 0x48: return ifg_;
      case 0x50: return 0;
      default: return cs_other_[off / 4];
    }
  }
  if (address == a::kFlashBank0ReadCtl) return flash_rdctl_[0];
  if (address == a::kFlashBank1ReadCtl) return flash_rdctl_[1];
  if (address == a::kCpacr) return cpacr_;
  if (address == a::kSramBanken) return sram_banken_;
  return 0;
}

std::uint32_t SystemRegisters::read(std::uint32_t address, unsigned size, std::uint64_t cycle) {
  const std::uint32_t aligned = address & ~3u;
  // The watchdog is looked up at its exact address, as read_word would not match it if aligning
  // moved the address.
  std::uint32_t value = address == a::kWatchdogCtl ? read_word(address) : read_word(aligned) >> (8 * (address - aligned));
  if (size < 4) value &= (1u << (8 * size)) - 1;
  log_.push_back({BoardEvent::Kind::kRead, cycle, address, static_cast<std::uint8_t>(size), value, false, {}, {}});
  return value;
}

// Each write is logged, also an ignored one or one that faults, with the value as the core gave
// it.
SystemRegisters::WriteResult SystemRegisters::write(std::uint32_t address, unsigned size,
                                                    std::uint32_t value, std::uint64_t cycle) {
  WriteResult result;
  bool ignored = false;
  if (address == a::kWatchdogCtl || address == a::kWatchdogCtl + 1) {
    // Only a halfword store with 0x5A in its high byte is accepted: 0x5A04 stores 0x04, while a
    // byte store faults whatever its value.
    if (address != a::kWatchdogCtl || size != 2 || (value & 0xFF00) != 0x5A00) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "watchdog written without its password (0x%04x, %u bytes)", value, size);
      result.fault = msg;  // the silicon resets on a password violation
      ignored = true;
    } else {
      watchdog_ctl_ = static_cast<std::uint16_t>(value & 0xFF);
    }
  } else if (address >= a::kCsBase && address < a::kCsBase + 0x100) {
    const std::uint32_t off = address - a::kCsBase;
    const std::uint32_t word_off = off & ~3u;
    const unsigned shift = 8 * (off - word_off);
    // Selects the bytes the store covers: one byte at offset 0x09 gives word 0x08, shift 8 and
    // mask 0xFF00. Size 4 is separate because a shift by 32 is undefined.
    const std::uint32_t mask = (size >= 4 ? 0xFFFF'FFFFu : ((1u << (8 * size)) - 1)) << shift;
    if (word_off == 0) {
      // Any other value written here locks the registers again.
      unlocked_ = ((value << shift) & mask) == kCsUnlockKey;
    } else if (!unlocked_) {
      // This test stands after the key register's, or the registers could never be unlocked.
      ignored = true;
      ++locked_writes_;
    } else if (word_off == 0x48) {
      ignored = true;  // IFG is read only
    } else if (word_off == 0x50) {
      // A clear of a crystal fault flag: the crystal is absent, so the flag is set again at once.
    } else if (std::uint32_t* r = cs_register(word_off)) {
      const std::uint32_t before_mclk = frequency(clock_tree::Signal::kMclk);
      *r = (*r & ~mask) | ((value << shift) & mask);
      // Reports a change of MCLK only; a store that alters just another clock leaves the flag
      // false.
      result.clocks_changed = frequency(clock_tree::Signal::kMclk) != before_mclk;
    }
  } else if ((address & ~3u) == a::kFlashBank0ReadCtl || (address & ~3u) == a::kFlashBank1ReadCtl) {
    // The comparison serves as the index: false is bank 0, true is bank 1.
    flash_rdctl_[(address & ~3u) == a::kFlashBank1ReadCtl] = value;
  } else if ((address & ~3u) == a::kCpacr) {
    cpacr_ = value;
  } else if ((address & ~3u) == a::kSramBanken) {
    sram_banken_ = value;
  } else {
    ignored = true;
  }
  log_.push_back({BoardEvent::Kind::kWrite, cycle, address, static_cast<std::uint8_t>(size), value, ignored, {}, {}});
  return result;
}

// Applies the ROM routine's result straight to CTL1, without the lock test that write makes, and
// returns whether MCLK changed.
bool SystemRegisters::configure_signal(std::uint32_t signal, std::uint32_t source, std::uint32_t divider) {
  const std::uint32_t before = frequency(clock_tree::Signal::kMclk);
  ctl1_ = chip::rom_laws::configure_signal(ctl1_, signal, source, divider);
  return frequency(clock_tree::Signal::kMclk) != before;
}

bool SystemRegisters::set_dco_target(std::uint32_t hertz) {
  // Taken before CTL0 changes, since the frequency is computed from the current registers.
  const std::uint32_t before = frequency(clock_tree::Signal::kMclk);
  ctl0_ = chip::rom_laws::set_dco_target(ctl0_, hertz);
  return frequency(clock_tree::Signal::kMclk) != before;
}

void SystemRegisters::log_rom_call(std::uint64_t cycle, std::uint32_t address, std::string name,
                                   std::array<std::uint32_t, 3> args) {
  // A call has no access size or value, so both are logged as 0 and the arguments go in their own
  // field.
  log_.push_back({BoardEvent::Kind::kRomCall, cycle, address, 0, 0, false, std::move(name), args});
}

}  // namespace sim
