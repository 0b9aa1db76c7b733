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
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "sim/cpu.h"
#include "sim/peripheral.h"
#include "sim/ports.h"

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

}  // namespace sim
