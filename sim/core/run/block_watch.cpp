/*
 * Sorts blocks by what needs watching and judges the flagged ones as they start. classify() works
 * from facts fixed for a block, such as its address and how it ends; check() adds what can change
 * during the run, the link register and FPU access, and returns a fault, an idle sign or neither.
 */
#include "sim/run/block_watch.h"

#include "sim/text/fault_causes.h"
#include "sim/machine/memory_map.h"
#include "sim/machine/rom.h"

namespace sim {

namespace mm = memory_map;

BlockWatch::BlockWatch(const ElfImage& image, const MainLoop& main) : image_(image), main_(main) {
  if (const Symbol* d = image.find("Default_Handler"); d && d->function)
    default_handler_ = d->address;
}

std::uint32_t BlockWatch::classify(const Block& b) const {
  std::uint32_t flags = 0;
  if (main_.contains(b.start)) {
    flags |= kInMain;
    if (b.ends_with_call) flags |= kCallFromMain;
    // A loop call also keeps kCallFromMain, so the first call in the main loop carries both flags.
    if (b.ends_with_call && main_.first_loop_call && b.exit_address == *main_.first_loop_call)
      flags |= kLoopCall;
  }
  if (default_handler_ && b.start == *default_handler_) flags |= kDefaultHandler;
  if (b.self_loop) flags |= kSelfLoop;
  if (b.uses_fpu) flags |= kUsesFpu;
  if (b.start >= mm::kRomBase && b.start < mm::kRomBase + mm::kRomSize) flags |= kInRom;
  if (b.countdown_register >= 0) flags |= kCountdown;
  if (b.sp_unknown) flags |= kSpUnknown;
  return flags;
}

BlockCheck BlockWatch::check(const Block& b, std::uint32_t address, std::uint32_t lr,
                             bool fpu_enabled) const {
  // Tested before the self-loop: a default handler is commonly a branch to itself, which would
  // otherwise pass for normal idling.
  if (b.flags & kDefaultHandler)
    return {false, "branch into Default_Handler (" + return_address(lr, image_) + ")"};
  if (b.flags & kSelfLoop) return {true, std::nullopt};
  if ((b.flags & kUsesFpu) && !fpu_enabled)
    return {false, "floating-point instruction while CPACR denies access to the FPU"};
  // Only routine addresses may run; the pointer words, tables and zero fill of the ROM are data.
  if ((b.flags & kInRom) && !rom::entry_at(address))
    return {false, "execution in ROM outside the driver table's routines"};
  return {};
}

}  // namespace sim
