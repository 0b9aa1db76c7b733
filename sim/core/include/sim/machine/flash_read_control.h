#pragma once
// The flash controller's read control, one register a bank (wait states, read buffering). The
// model keeps what the firmware sets; flash reads take the same time whatever it holds.
#include <array>
#include <cstdint>

#include "chip/reset_values.h"
#include "sim/machine/logged_page.h"

namespace sim {

class FlashReadControl final : public LoggedPage {
 public:
  FlashReadControl(AccessLog& log, std::uint32_t base);

  std::uint32_t read_ctl(int bank) const { return read_ctl_[bank & 1]; }

  using State = std::array<std::uint32_t, 2>;
  const State& save() const { return read_ctl_; }
  void restore(const State& s) { read_ctl_ = s; }

 private:
  std::uint32_t read_word(std::uint32_t offset) const override;
  Store store(std::uint32_t offset, unsigned size, std::uint32_t value) override;
  // The bank whose register word is at `offset`, or -1.
  static int bank_at(std::uint32_t offset);

  State read_ctl_{chip::reset::kFlashReadCtl, chip::reset::kFlashReadCtl};
};

}  // namespace sim
