/*
 * Gives register pages their access logging: a derived page supplies whole words and handles
 * stores, and this code cuts out the bytes read and logs both directions. Ignored stores are
 * logged too, flagged as such.
 */
#include "sim/machine/logged_page.h"

#include <utility>

#include "sim/machine/memory_map.h"

namespace sim {

LoggedPage::LoggedPage(const char* name, std::uint32_t base, AccessLog& log)
    : Peripheral(name, base, memory_map::kPageSize), log_(log) {}

std::uint32_t LoggedPage::read(std::uint32_t offset, unsigned size, std::uint64_t cycle) {
  const std::uint32_t aligned = offset & ~3u;
  // A byte read at offset 6 takes the word at 4, shifts it right by 16 and keeps 8 bits.
  std::uint32_t value = read_word(aligned) >> (8 * (offset - aligned));
  if (size < 4) value &= (1u << (8 * size)) - 1;
  log_.read(cycle, base() + offset, size, value);
  return value;
}

StoreEffect LoggedPage::write(std::uint32_t offset, unsigned size, std::uint32_t value, std::uint64_t cycle) {
  Store result = store(offset, size, value);
  log_.write(cycle, base() + offset, size, value, result.ignored);
  return std::move(result.effect);
}

}  // namespace sim
