#pragma once
// The engine floor for the benchmark: the same image on the same core, with nothing of the board
// model. Flash, ROM and SRAM as the simulator maps them, the port page as read-only memory whose
// stores are dropped, the other peripheral pages as plain RAM; no cycle model, no frames. One
// block hook over main alone finds the end of a pass.
#include <cstdint>

#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"
#include "sim/run/show_tracker.h"

namespace bench {

class BareEngine : private sim::CpuEvents {
 public:
  explicit BareEngine(const sim::ElfImage& image);
  // Runs until `passes` passes of the show loop have completed; false when the engine ended first.
  // Once per engine.
  bool run_passes(std::uint64_t passes);
  // Stores to the port page so far (each one a trip through the engine's write-protection path).
  std::uint64_t port_stores() const { return port_stores_; }

 private:
  // The core's hot hooks, bound as the simulator's are.
  void on_block(std::uint32_t address, std::uint32_t size);
  void on_trapped_store(std::uint32_t, unsigned, std::uint32_t) { ++port_stores_; }
  void on_code(sim::CodeHook, std::uint32_t) override {}
  std::uint32_t on_mmio_read(std::uint32_t, unsigned) override { return 0; }
  void on_mmio_write(std::uint32_t, unsigned, std::uint32_t) override {}
  void on_access_fault(sim::AccessFault, std::uint32_t, unsigned) override {}
  void on_interrupt(std::uint32_t) override { cpu_.stop(); }

  const sim::ElfImage& image_;
  sim::MainLoop main_;
  sim::Cpu cpu_;
  alignas(4096) std::uint8_t port_page_[4096] = {};
  std::uint64_t arrivals_ = 0;
  std::uint64_t target_ = 0;
  std::uint64_t port_stores_ = 0;
};

}  // namespace bench
