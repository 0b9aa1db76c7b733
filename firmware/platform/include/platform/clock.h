#pragma once
// Clock readbacks, with the names of the device peripheral library. Each returns the current frequency
// of its clock signal in hertz, worked out from the clock-system registers by clock_tree.h.
#include <cstdint>

// Both backends define these out of line, with C linkage: the target reads the registers, the host
// records.
extern "C" {
std::uint32_t CS_getACLK();
std::uint32_t CS_getMCLK();
std::uint32_t CS_getSMCLK();
std::uint32_t CS_getHSMCLK();
std::uint32_t CS_getBCLK();
}
