#pragma once
// The stack guard: SP followed from block to block by each block's decoded change, so that a block
// that would take it below the stack region the image declares is a fault before it runs; and the
// stack's high-water mark over the painted region.
//
// SP is read back from the core as each slice starts and after a block whose decoding cannot
// follow it (kSpUnknown); in between it is what the decoded changes make of it, as if each block
// that started runs to its end.
#include <cstdint>
#include <string>

#include "sim/timing/block.h"
#include "sim/run/block_watch.h"
#include "sim/engine/cpu.h"
#include "sim/image/elf_image.h"
#include "sim/text/fault_causes.h"
#include "sim/run/stack_paint.h"

namespace sim {

class StackGuard {
 public:
  // `cpu` and `image` outlive the guard.
  StackGuard(Cpu& cpu, const ElfImage& image)
      : cpu_(cpu), image_(image), bottom_(stack_bottom(image).value_or(0)) {}

  // Paints the stack region, once the core's SRAM is mapped.
  void paint() { limit_ = paint_stack(cpu_, image_); }
  // As a slice starts, before the core runs.
  void read_back() { sp_ = cpu_.reg(13); }

  // The block `b` starts: SP moves by its change. (The block hook's common path lets only blocks
  // that leave SP as it is run without telling the guard: BlockEntry.)
  void enter(const Block& b) { sp_ += static_cast<std::uint32_t>(b.sp_delta); }
  // After enter(next): the block that ran before it (none: no block ran) has ended. SP is read
  // back when its decoding could not follow it.
  void ended(const Block* ended, const Block& next) {
    if (ended && (ended->flags & kSpUnknown))
      sp_ = cpu_.reg(13) + static_cast<std::uint32_t>(next.sp_delta);
  }
  // After enter(b) and ended(): whether `b` takes SP below the stack region, and the fault's cause
  // when it does.
  bool overflows(const Block& b) const { return lowest(b) < bottom_; }
  std::string overflow_cause(const Block& b) const {
    return stack_overflow_cause(lowest(b), bottom_, image_.initial_sp());
  }

  StackUse use() const { return measure_stack(cpu_, image_.initial_sp(), limit_); }

 private:
  std::uint32_t lowest(const Block& b) const {
    return sp_ - static_cast<std::uint32_t>(b.sp_delta) + static_cast<std::uint32_t>(b.sp_low);
  }

  Cpu& cpu_;
  const ElfImage& image_;
  std::uint32_t bottom_;     // of the declared stack region (0: none declared)
  std::uint32_t limit_ = 0;  // of the painted region
  std::uint32_t sp_ = 0;
};

}  // namespace sim
