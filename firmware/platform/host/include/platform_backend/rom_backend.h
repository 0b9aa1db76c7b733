#pragma once
// Host ROM calls: recorded, and applied to the recorder's clock-system registers by the board's ROM
// laws, so that the readbacks see what the silicon would set.
#include <cstdint>

void ROM_preludeCall();
void CS_configureSignal(std::uint32_t signal, std::uint32_t source, std::uint32_t divider);
void CS_setDcoTarget(std::uint32_t hertz);
