/*
 * Measures how deep the stack has grown by filling it with a known word and later looking for the
 * lowest word that changed. paint_stack() must run before the program, and measure_stack() needs
 * the limit it returned.
 */
#include "sim/run/stack_paint.h"

#include <algorithm>
#include <span>
#include <vector>

#include "sim/machine/memory_map.h"

namespace sim {
namespace {

constexpr std::uint32_t kStackPaint = 0xC5AC'CE55;

std::span<std::uint8_t> bytes(std::vector<std::uint32_t>& words) {
  return {reinterpret_cast<std::uint8_t*>(words.data()), words.size() * 4};
}

}  // namespace

std::uint32_t paint_stack(Cpu& cpu, const ElfImage& image) {
  const std::uint32_t top = image.initial_sp();
  std::uint32_t limit = memory_map::kSramBase;
  if (const Symbol* s = image.find("__stack_start")) limit = s->address;
  else if (const Symbol* b = image.find("__bss_end")) limit = b->address;
  // Keeps the limit between the SRAM base and the initial SP and rounds it down to a word. A
  // symbol above the initial SP gives an empty area, and nothing is written.
  limit = std::min(std::max(limit, memory_map::kSramBase), top) & ~3u;
  std::vector<std::uint32_t> paint((top - limit) / 4, kStackPaint);
  if (!paint.empty()) cpu.write(limit, bytes(paint));
  return limit;
}

std::optional<std::uint32_t> stack_bottom(const ElfImage& image) {
  const Symbol* s = image.find("__stack_start");
  // Unlike paint_stack(), this does not clamp: a symbol outside the range gives no bottom at all.
  if (!s || s->address < memory_map::kSramBase || s->address >= image.initial_sp()) return std::nullopt;
  return s->address;
}

StackUse measure_stack(const Cpu& cpu, std::uint32_t top, std::uint32_t limit) {
  std::vector<std::uint32_t> words((top - limit) / 4);
  if (!words.empty()) cpu.read(limit, bytes(words));
  std::uint32_t lowest = top;
  // Searches upwards from the limit. In a 16-byte area whose first two words still hold the paint,
  // a changed third word gives limit + 8, so 8 bytes were used; with no change, lowest stays at
  // top.
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] != kStackPaint) {
      lowest = limit + static_cast<std::uint32_t>(4 * i);
      break;
    }
  return {top, limit, lowest};
}

}  // namespace sim
