/*
 * Holds one read-control word for each of two flash banks. Reads and stores both find their bank
 * through bank_at(); elsewhere on the page reads give 0 and stores are marked as ignored, with the
 * logging left to LoggedPage.
 */
#include "sim/machine/flash_read_control.h"

#include "chip/memory_map.h"

namespace sim {
namespace {

namespace r = chip::reg;
constexpr std::uint32_t kBank0 = r::kFlashBank0ReadCtl - chip::memory_map::kFlashControlPage;
constexpr std::uint32_t kBank1 = r::kFlashBank1ReadCtl - chip::memory_map::kFlashControlPage;

}  // namespace

FlashReadControl::FlashReadControl(AccessLog& log, std::uint32_t base)
    : LoggedPage("flash control", base, log) {}

// Any byte of a register's word selects its bank; -1 means neither.
int FlashReadControl::bank_at(std::uint32_t offset) {
  const std::uint32_t word_off = offset & ~3u;
  return word_off == kBank0 ? 0 : word_off == kBank1 ? 1 : -1;
}

std::uint32_t FlashReadControl::read_word(std::uint32_t offset) const {
  const int bank = bank_at(offset);
  return bank < 0 ? 0 : read_ctl_[static_cast<std::size_t>(bank)];
}

LoggedPage::Store FlashReadControl::store(std::uint32_t offset, unsigned, std::uint32_t value) {
  const int bank = bank_at(offset);
  if (bank < 0) return {true, {}};
  read_ctl_[static_cast<std::size_t>(bank)] = value;  // the whole word, as the firmware stores it
  return {};
}

}  // namespace sim
