/*
 * Loads a firmware image into a CPU engine and times nothing itself, only finding where show
 * passes end. The constructor maps memory and leaves the core at its reset address; run_passes
 * then sets a target and starts it. on_block counts arrivals at main's first loop call and stops
 * the core at that target.
 */
#include "bare_engine.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "sim/machine/board_memory.h"
#include "sim/machine/memory_map.h"

namespace bench {

namespace mm = sim::memory_map;

BareEngine::BareEngine(const sim::ElfImage& image)
    : image_(image), main_(sim::find_main_loop(image)),
      cpu_(*this, sim::Cpu::HotHooks::bind<&BareEngine::on_block, &BareEngine::on_trapped_store>(*this)) {
  sim::load_memories(cpu_, image_, sim::SramStores::kEngine);
  // Each peripheral page's engine page (which can hold more than one of them) once.
  const std::uint32_t engine_page = cpu_.page_size();
  const std::uint32_t port_start = cpu_.page_start(mm::kPortPage);
  // port_page_ backs the whole mapping, so a wider engine page would run past the array.
  if (engine_page > sizeof port_page_)
    throw std::runtime_error("engine page wider than the bench's port page");
  cpu_.map_store_trapped(port_start, engine_page, port_page_, "ports");
  std::vector<std::uint32_t> mapped{port_start};
  for (std::uint32_t page : {mm::kWatchdogPage, mm::kClockSystemPage, mm::kFlashControlPage,
                             mm::kScbPage, mm::kSysctlPage}) {
    const std::uint32_t start = cpu_.page_start(page);
    if (std::find(mapped.begin(), mapped.end(), start) != mapped.end()) continue;
    cpu_.map_memory(start, engine_page, true, false, "peripheral page");
    mapped.push_back(start);
  }
  // With an empty range, end - 1 would fall before start.
  if (main_.end > main_.start) cpu_.hook_blocks(main_.start, main_.end - 1);
  cpu_.set_reg(13, image_.initial_sp());
  // Bit 0 is the Thumb flag, not address: 0x201 starts at 0x200.
  cpu_.set_reg(sim::Cpu::kPc, image_.reset_vector() & ~1u);
}

void BareEngine::on_block(std::uint32_t address, std::uint32_t size) {
  const auto call = main_.first_loop_call;
  // The call may sit mid-block: 0x104 counts for a block at 0x100 of size 8.
  if (!call || *call < address || *call >= address + size) return;
  if (++arrivals_ >= target_) cpu_.stop();
}

bool BareEngine::run_passes(std::uint64_t passes) {
  // Without a known call no arrival could be counted; earlier arrivals would spoil the count.
  if (!main_.first_loop_call || arrivals_ != 0) return false;
  target_ = passes + 1;  // the first arrival starts the first pass
  cpu_.run(cpu_.reg(sim::Cpu::kPc));
  // An interrupt also stops the core, leaving arrivals short.
  return arrivals_ >= target_;
}

}  // namespace bench
