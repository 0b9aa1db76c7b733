#pragma once
// Which blocks the block hook looks at beyond their timing, and why: blocks of main (calls out of
// it tell the show's passes and effects), the default handler, idle branches to themselves, FPU
// code, ROM code and counted busy-waits. Each block is classified once, when it is first decoded.
#include <cstdint>
#include <optional>
#include <string>

#include "sim/timing/block.h"
#include "sim/image/elf_image.h"
#include "sim/run/show_tracker.h"

namespace sim {

// Block::flags.
enum BlockFlag : std::uint32_t {
  kInMain = 1u << 0,
  kCallFromMain = 1u << 1,  // in main, ends with a call
  kLoopCall = 1u << 2,      // ends with the show loop's first call
  kDefaultHandler = 1u << 3,
  kSelfLoop = 1u << 4,
  kUsesFpu = 1u << 5,
  kInRom = 1u << 6,
  kCountdown = 1u << 7,  // a counted busy-wait loop
  // Acted on when the block has run, not before it starts.
  kSpUnknown = 1u << 8,  // writes SP in a way its decoding does not fix: SP is read back after it
};
inline constexpr std::uint32_t kAtStart = ~std::uint32_t{kSpUnknown};  // the flags a block's start acts on
inline constexpr std::uint32_t kAtEnd = kCallFromMain | kSpUnknown;    // the flags its end acts on

// What a watched block does to the run before it starts.
struct BlockCheck {
  bool idle = false;                 // the image idles in it
  std::optional<std::string> fault;  // it must not run: the cause
};

class BlockWatch {
 public:
  // `image` and `main` outlive the watch.
  BlockWatch(const ElfImage& image, const MainLoop& main);

  std::uint32_t classify(const Block& b) const;
  // `lr`: the link register as the block starts; `fpu_enabled`: CPACR grants the FPU.
  BlockCheck check(const Block& b, std::uint32_t address, std::uint32_t lr, bool fpu_enabled) const;

 private:
  const ElfImage& image_;
  const MainLoop& main_;
  std::optional<std::uint32_t> default_handler_;
};

// The block `b` (none: no block ran) has ended: a call from main is pending for the show.
inline void block_ended(const Block* b, ShowTracker& show) {
  if (b && (b->flags & kCallFromMain)) show.called_from_main((b->flags & kLoopCall) != 0);
}

}  // namespace sim
