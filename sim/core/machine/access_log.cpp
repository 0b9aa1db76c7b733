/*
 * Keeps one list of bus reads, bus writes and ROM calls, appended in the order they are reported,
 * each with its cycle and address. Reads and writes leave the name and arguments empty; a ROM call
 * has size and value 0 instead.
 */
#include "sim/machine/access_log.h"

#include <utility>

namespace sim {

void AccessLog::read(std::uint64_t cycle, std::uint32_t address, unsigned size, std::uint32_t value) {
  events_.push_back({BoardEvent::Kind::kRead, cycle, address, static_cast<std::uint8_t>(size), value, false, {}, {}});
}

void AccessLog::write(std::uint64_t cycle, std::uint32_t address, unsigned size, std::uint32_t value,
                      bool ignored) {
  events_.push_back(
      {BoardEvent::Kind::kWrite, cycle, address, static_cast<std::uint8_t>(size), value, ignored, {}, {}});
}

void AccessLog::rom_call(std::uint64_t cycle, std::uint32_t address, std::string name,
                         std::array<std::uint32_t, 3> args) {
  events_.push_back({BoardEvent::Kind::kRomCall, cycle, address, 0, 0, false, std::move(name), args});
}

}  // namespace sim
