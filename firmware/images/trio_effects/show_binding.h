#pragma once
// How trio-effects plays the shared effects: frames go out on the 16-channel link from the planar
// buffer; each constant-pattern chase step pauses 250,000 cycles; the colour-changing breath pauses
// only at its end.
#include <cstdint>

#include "leds/planar_leds.h"
#include "link/sixteen_channel_link.h"

namespace show_binding {

[[gnu::always_inline]] inline void send_frame() { SendGSData(GSdata); }

inline constexpr std::uint32_t kConstantChasePause = 250'000;
inline constexpr bool kPauseBetweenColourBreaths = false;

}  // namespace show_binding
