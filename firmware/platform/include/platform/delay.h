#pragma once
// `__delay_cycles(N)`: a busy-wait of exactly N CPU cycles, expanded in place. N must be a constant
// expression. No call, no timer, no interrupt, no pin change. The target backend documents the
// timing model under which the count is exact.
#include <cstdint>

#include "platform_backend/delay_backend.h"

#define __delay_cycles(cycles) ::platform::delay_cycles<static_cast<std::uint32_t>(cycles)>()
