#pragma once
// The system control registers the firmware sets up: CPACR in the system control block's page
// (whether the FPU may run) and SRAM_BANKEN in the system control page. Each page holds one plain
// register; the rest of the page reads 0 and refuses stores.
#include <cstdint>

#include "chip/memory_map.h"
#include "chip/reset_values.h"
#include "sim/machine/logged_page.h"

namespace sim {

class OneRegisterPage : public LoggedPage {
 public:
  // `offset`: the register's, from `base`.
  OneRegisterPage(const char* name, std::uint32_t base, std::uint32_t offset, std::uint32_t reset,
                  AccessLog& log);

  using State = std::uint32_t;  // the register
  const State& save() const { return value_; }
  void restore(const State& s) { value_ = s; }

 protected:
  std::uint32_t value() const { return value_; }

 private:
  std::uint32_t read_word(std::uint32_t offset) const override;
  Store store(std::uint32_t offset, unsigned size, std::uint32_t value) override;

  std::uint32_t offset_;
  State value_;
};

// The system control block's page: CPACR.
class SystemControlBlock final : public OneRegisterPage {
 public:
  SystemControlBlock(AccessLog& log, std::uint32_t base)
      : OneRegisterPage("SCB", base, chip::reg::kCpacr - chip::memory_map::kScbPage, chip::reset::kCpacr, log) {}

  std::uint32_t cpacr() const { return value(); }
  bool fpu_enabled() const { return (cpacr() & chip::reg::kCpacrFpuFullAccess) == chip::reg::kCpacrFpuFullAccess; }
};

// The system control page: SRAM_BANKEN.
class SystemControl final : public OneRegisterPage {
 public:
  SystemControl(AccessLog& log, std::uint32_t base)
      : OneRegisterPage("SYSCTL", base, chip::reg::kSramBanken - chip::memory_map::kSysctlPage,
                        chip::reset::kSramBanken, log) {}

  std::uint32_t sram_banken() const { return value(); }
};

}  // namespace sim
