/*
 * Models the watchdog's control register, which takes only a halfword store with the password in
 * its high byte. Other stores to the register fault, and stores elsewhere on the page are just
 * ignored.
 */
#include "sim/machine/watchdog.h"

#include <cstdio>

namespace sim {
namespace {

constexpr std::uint32_t kCtl = chip::reg::kWatchdogCtl - chip::memory_map::kWatchdogPage;

}  // namespace

Watchdog::Watchdog(AccessLog& log, std::uint32_t base) : LoggedPage("watchdog", base, log) {}

std::uint32_t Watchdog::read_word(std::uint32_t offset) const { return offset == kCtl ? ctl_ : 0; }

LoggedPage::Store Watchdog::store(std::uint32_t offset, unsigned size, std::uint32_t value) {
  Store result;
  // kCtl + 1 is the register's high byte; a store there cannot be a full halfword, so it takes the
  // fault path below.
  if (offset != kCtl && offset != kCtl + 1) {
    result.ignored = true;
  } else if (offset != kCtl || size != 2 || (value & 0xFF00) != chip::reg::kWatchdogPassword) {
    char msg[96];
    std::snprintf(msg, sizeof msg, "watchdog written without its password (0x%04x, %u bytes)", value, size);
    result.effect.fault = msg;  // the silicon resets on a password violation
    result.ignored = true;
  } else {
    // The password is dropped, so read_word() does not give it back.
    ctl_ = static_cast<std::uint16_t>(value & 0xFF);
  }
  return result;
}

}  // namespace sim
