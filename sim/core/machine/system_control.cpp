/*
 * Models a peripheral page with a single stored register: other offsets read as 0, and stores to
 * them are marked ignored.
 */
#include "sim/machine/system_control.h"

namespace sim {

OneRegisterPage::OneRegisterPage(const char* name, std::uint32_t base, std::uint32_t offset, std::uint32_t reset,
                                 AccessLog& log)
    : LoggedPage(name, base, log), offset_(offset), value_(reset) {}

std::uint32_t OneRegisterPage::read_word(std::uint32_t offset) const { return offset == offset_ ? value_ : 0; }

LoggedPage::Store OneRegisterPage::store(std::uint32_t offset, unsigned, std::uint32_t value) {
  // Clearing the low two bits matches an offset anywhere in the register's word, so offset_ must
  // be a multiple of 4.
  if ((offset & ~3u) != offset_) return {true, {}};
  value_ = value;  // the whole word, as the firmware stores it
  return {};
}

}  // namespace sim
