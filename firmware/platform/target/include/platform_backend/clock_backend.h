/*
 * Declares the clock readbacks, which return frequencies in hertz.
 */
#pragma once
#include <cstdint>

std::uint32_t CS_getACLK();
std::uint32_t CS_getMCLK();
std::uint32_t CS_getSMCLK();
std::uint32_t CS_getHSMCLK();
std::uint32_t CS_getBCLK();
