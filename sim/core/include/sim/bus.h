#pragma once
// The board's peripheral pages behind the core: each page is one small model with a base, a size,
// reads and writes; the bus maps them all into the core in one loop. A page that keeps a read-only
// image of its registers (the ports) is mapped as memory whose loads run in generated code and
// whose stores come to the model; the others are called on every access. The engine's pages can be
// wider than a peripheral page: a page sharing the image's engine page is served from a copy of its
// registers there, and the rest of an MMIO page's engine page faults as unmapped memory.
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
  // The port page first, then `pages` (owned by the caller, which outlives the bus).
  Bus(Ports& ports, std::span<Peripheral* const> pages);

  // Maps every page into the core; call before the core's fault hooks. Throws std::logic_error
  // when an image's engine page holds memory that no page models.
  void map(Cpu& cpu);
  // The page holding `address`, or nullptr.
  Peripheral* at(std::uint32_t address) const;
  // After a trapped store to a page without an image: its copy for loads, brought up to date.
  void refresh(std::uint32_t address);

 private:
  static constexpr std::size_t kImageAlign = 4096;
  struct ImageDeleter {
    void operator()(std::uint8_t* p) const;
  };
  struct TrappedPage {
    std::uint32_t start;
    std::uint32_t size;
    std::unique_ptr<std::uint8_t[], ImageDeleter> bytes;
    std::vector<Peripheral*> shared;  // the pages in it
  };
  const TrappedPage* trapped(std::uint32_t address) const;

  std::unique_ptr<Peripheral> port_page_;
  std::vector<Peripheral*> pages_;
  std::vector<TrappedPage> trapped_;
};

}  // namespace sim
