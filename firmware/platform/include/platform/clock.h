#pragma once
// Clock readbacks, with the names of the device peripheral library. Each returns the current frequency
// of its clock signal in hertz, worked out from the clock-system registers by clock_tree.h.
#include <cstdint>

#include "platform_backend/clock_backend.h"
