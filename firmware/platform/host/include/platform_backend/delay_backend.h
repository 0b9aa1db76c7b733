#pragma once
// Host busy-wait: recorded as one wait event; the recorder's cycle counter moves on by the count.
#include <cstdint>

namespace platform_host {
void record_wait(std::uint32_t cycles);
}

namespace platform {
template <std::uint32_t kCycles>
inline void delay_cycles() {
  platform_host::record_wait(kCycles);
}
}  // namespace platform
