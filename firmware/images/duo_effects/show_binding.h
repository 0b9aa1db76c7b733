#pragma once
// How duo-effects plays the shared effects: frames go out on the two-driver 24-channel link from the
// interleaved buffer; each constant-pattern chase step pauses 1,000,000 cycles; the colour-changing
// breath pauses after its green half as well as at its end.
#include <cstdint>

#include "leds/interleaved_leds.h"
#include "link/twenty_four_channel_link.h"

namespace show_binding {

[[gnu::always_inline]] inline void send_frame() { SendData(GSdata); }

inline constexpr std::uint32_t kConstantChasePause = 1'000'000;
inline constexpr bool kPauseBetweenColourBreaths = true;

}  // namespace show_binding
