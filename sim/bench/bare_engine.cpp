#include "bare_engine.h"

#include "sim/memory_map.h"
#include "sim/rom.h"

namespace bench {

namespace mm = sim::memory_map;

BareEngine::BareEngine(const sim::ElfImage& image)
    : image_(image), main_(sim::find_main_loop(image)), cpu_(*this) {
  cpu_.map_memory(mm::kFlashBase, mm::kFlashSize, false, true, "flash");
  cpu_.map_memory(mm::kRomBase, mm::kRomSize, false, true, "ROM");
  cpu_.map_memory(mm::kSramBase, mm::kSramSize, true, true, "SRAM");
  cpu_.map_store_trapped(mm::kPortPage, mm::kPageSize, port_page_, "ports");
  for (std::uint32_t page : {mm::kWatchdogPage, mm::kClockSystemPage, mm::kFlashControlPage, mm::kScbPage,
                             mm::kSysctlPage})
    cpu_.map_memory(page, mm::kPageSize, true, false, "peripheral page");
  cpu_.write(mm::kRomBase, sim::rom::image());
  for (const auto& s : image_.segments()) cpu_.write(s.load_address, s.bytes);
  if (main_.end > main_.start) cpu_.hook_blocks(main_.start, main_.end - 1);
  cpu_.set_reg(13, image_.initial_sp());
  cpu_.set_reg(sim::Cpu::kPc, image_.reset_vector() & ~1u);
}

void BareEngine::on_block(std::uint32_t address, std::uint32_t size) {
  const auto call = main_.first_loop_call;
  if (!call || *call < address || *call >= address + size) return;
  if (++arrivals_ >= target_) cpu_.stop();
}

bool BareEngine::run_passes(std::uint64_t passes) {
  if (!main_.first_loop_call || arrivals_ != 0) return false;
  target_ = passes + 1;  // the first arrival starts the first pass
  cpu_.run(cpu_.reg(sim::Cpu::kPc));
  return arrivals_ >= target_;
}

}  // namespace bench
