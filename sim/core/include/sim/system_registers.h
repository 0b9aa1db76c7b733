#pragma once
// The board model's system registers: watchdog, clock system (KEY lock, crystal fault flags), flash
// read control, CPACR and SRAM_BANKEN, with a log of every access and of the ROM calls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chip/clock_tree.h"
#include "chip/memory_map.h"
#include "chip/reset_values.h"

namespace sim {

namespace clock_tree = chip::clock_tree;

struct BoardEvent {
  enum class Kind { kRead, kWrite, kRomCall };
  Kind kind;
  std::uint64_t cycle;
  std::uint32_t address;  // register address, or the ROM routine's address
  std::uint8_t size;
  std::uint32_t value;    // value read or written (ROM call: unused)
  bool ignored;           // a write that the register refused (locked, read only)
  std::string rom_name;   // ROM call only
  std::array<std::uint32_t, 3> args;  // ROM call only
};

namespace reg_address {
using chip::reg::kCpacr;
using chip::reg::kCsBase;
using chip::reg::kCsClken;
using chip::reg::kCsClrifg;
using chip::reg::kCsCtl0;
using chip::reg::kCsCtl1;
using chip::reg::kCsIfg;
using chip::reg::kCsKey;
using chip::reg::kFlashBank0ReadCtl;
using chip::reg::kFlashBank1ReadCtl;
using chip::reg::kSramBanken;
using chip::reg::kWatchdogCtl;
}  // namespace reg_address

class SystemRegisters {
 public:
  static constexpr std::uint32_t kCsUnlockKey = chip::reg::kCsUnlockKey;
  static constexpr std::uint32_t kCrystalFaults = chip::reset::kCsIfg;  // no crystal is fitted: both flags stay set

  struct WriteResult {
    bool clocks_changed = false;
    std::optional<std::string> fault;  // the write would reset or halt the device
  };

  std::uint32_t read(std::uint32_t address, unsigned size, std::uint64_t cycle);
  WriteResult write(std::uint32_t address, unsigned size, std::uint32_t value, std::uint64_t cycle);

  // ROM routines (they unlock and relock the clock system themselves).
  bool configure_signal(std::uint32_t signal, std::uint32_t source, std::uint32_t divider);
  bool set_dco_target(std::uint32_t hertz);
  void log_rom_call(std::uint64_t cycle, std::uint32_t address, std::string name,
                    std::array<std::uint32_t, 3> args);

  clock_tree::Registers clocks() const;
  std::uint32_t frequency(clock_tree::Signal signal) const;
  bool watchdog_held() const { return (watchdog_ctl_ & 0x80) != 0; }
  bool fpu_enabled() const { return (cpacr_ & 0x00F0'0000) == 0x00F0'0000; }
  bool clock_system_locked() const { return !unlocked_; }
  std::uint32_t ctl0() const { return ctl0_; }
  std::uint32_t ctl1() const { return ctl1_; }
  std::uint32_t cpacr() const { return cpacr_; }
  std::uint32_t sram_banken() const { return sram_banken_; }
  std::uint32_t flash_read_ctl(int bank) const { return flash_rdctl_[bank & 1]; }
  std::uint32_t locked_writes() const { return locked_writes_; }
  const std::vector<BoardEvent>& log() const { return log_; }

 private:
  std::uint32_t* cs_register(std::uint32_t offset);
  std::uint32_t read_word(std::uint32_t address) const;

  std::uint16_t watchdog_ctl_ = chip::reset::kWatchdogCtl;
  bool unlocked_ = false;
  std::uint32_t ctl0_ = chip::reset::kCsCtl0;
  std::uint32_t ctl1_ = chip::reset::kCsCtl1;
  std::uint32_t clken_ = chip::reset::kCsClken;
  std::uint32_t ifg_ = kCrystalFaults;
  std::array<std::uint32_t, 64> cs_other_{};
  std::array<std::uint32_t, 2> flash_rdctl_{chip::reset::kFlashReadCtl, chip::reset::kFlashReadCtl};
  std::uint32_t cpacr_ = chip::reset::kCpacr;
  std::uint32_t sram_banken_ = chip::reset::kSramBanken;
  std::uint32_t locked_writes_ = 0;
  std::vector<BoardEvent> log_;
};

}  // namespace sim
