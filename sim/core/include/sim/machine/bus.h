#pragma once
// The board's peripheral pages behind the core. The port page is mapped as a read-only image of the
// port registers (Ports::page()): loads run in generated code and stores reach the core's trapped
// store event, which applies them to the port model. Every other page is one small model with a
// base, a size, reads and writes, called on every access.
//
// The engine's pages can be wider than a peripheral page. A page sharing the port page's engine
// page is served from there: its loads read a copy of its registers, its stores come through the
// trap (refresh() then brings the copy up to date). The rest of another page's engine page is
// mapped with it and faults as unmapped memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/engine/cpu.h"
#include "sim/machine/peripheral.h"
#include "sim/machine/ports.h"

namespace sim {

class Bus {
 public:
  // `ports` and `pages` are owned by the caller, which outlives the bus.
  Bus(Ports& ports, std::span<Peripheral* const> pages);

  // Maps every page into the core; call before the core's fault hooks. Throws std::logic_error
  // when the port page's engine page holds memory that no page models.
  void map(Cpu& cpu);
  // The page holding `address` (not the port page), or nullptr.
  Peripheral* at(std::uint32_t address) const;
  // Reads `out.size()` bytes from `address` as loads would see them, without the loads' effects (no
  // access logged): false, with `out` partly filled, at a byte that no page models.
  bool peek(std::uint32_t address, std::span<std::uint8_t> out) const;
  // After a trapped store to a page sharing the port page's engine page: its copy for loads.
  void refresh(std::uint32_t address);
  // Every such copy, after the pages' state was restored.
  void refresh_copies();

 private:
  static constexpr std::size_t kImageAlign = 4096;
  struct ImageDeleter {
    void operator()(std::uint8_t* p) const;
  };

  Ports& ports_;
  std::vector<Peripheral*> pages_;
  // The port page's engine page as the core reads it.
  std::uint32_t image_start_ = 0;
  std::uint32_t image_size_ = 0;
  std::unique_ptr<std::uint8_t[], ImageDeleter> image_;
};

// A write of `bytes` at `address` as the stores the core would make: naturally aligned, of up to 4
// bytes each (a 16-bit write is one 16-bit store). Calls store(address, size, value) for each in
// turn while it returns true; returns whether every store was made.
template <class Store>
bool as_stores(std::uint32_t address, std::span<const std::uint8_t> bytes, Store&& store) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto at = address + static_cast<std::uint32_t>(i);
    unsigned size = 1;
    while (size < 4 && at % (2 * size) == 0 && i + 2 * size <= bytes.size()) size *= 2;
    std::uint32_t value = 0;
    for (unsigned k = 0; k < size; ++k) value |= std::uint32_t{bytes[i + k]} << (8 * k);
    if (!store(at, size, value)) return false;
    i += size;
  }
  return true;
}

}  // namespace sim
