#pragma once
// Register addresses of the microcontroller (memory map of the board). Only platform/ and startup/
// include this file.
#include <cstdint>

namespace reg {

inline volatile std::uint8_t& u8(std::uintptr_t address) {
  return *reinterpret_cast<volatile std::uint8_t*>(address);
}
inline volatile std::uint16_t& u16(std::uintptr_t address) {
  return *reinterpret_cast<volatile std::uint16_t*>(address);
}
inline volatile std::uint32_t& u32(std::uintptr_t address) {
  return *reinterpret_cast<volatile std::uint32_t*>(address);
}

// Digital I/O: ports in pairs of 16-bit registers; the odd port is the low byte, the even port the
// high byte (address + 1).
inline constexpr std::uintptr_t kPortPairBase = 0x4000'4C00;
inline constexpr std::uintptr_t kPortPairStride = 0x20;
inline constexpr std::uintptr_t kPortOut = 0x02;
inline constexpr std::uintptr_t kPortDir = 0x04;
inline constexpr std::uintptr_t kPortSel0 = 0x0A;
inline constexpr std::uintptr_t kPortSel1 = 0x0C;

// Base of the pair that holds `port`, and the byte address of one of the port's registers.
constexpr std::uintptr_t port_pair(unsigned port) {
  return kPortPairBase + kPortPairStride * ((port - 1) / 2);
}
constexpr std::uintptr_t port_register(unsigned port, std::uintptr_t offset) {
  return port_pair(port) + offset + (port - 1) % 2;
}
static_assert(port_register(3, kPortOut) == 0x4000'4C22);
static_assert(port_register(2, kPortOut) == 0x4000'4C03);
static_assert(port_register(4, kPortSel0) == 0x4000'4C2B);
static_assert(port_register(6, kPortDir) == 0x4000'4C45);
static_assert(port_pair(9) == 0x4000'4C80 && port_pair(10) == 0x4000'4C80);

// Watchdog.
inline constexpr std::uintptr_t kWatchdogCtl = 0x4000'480C;
inline constexpr std::uint16_t kWatchdogPassword = 0x5A00;
inline constexpr std::uint16_t kWatchdogHold = 0x0080;

// Clock system.
inline constexpr std::uintptr_t kCsKey = 0x4001'0400;
inline constexpr std::uintptr_t kCsCtl0 = 0x4001'0404;
inline constexpr std::uintptr_t kCsCtl1 = 0x4001'0408;
inline constexpr std::uintptr_t kCsClken = 0x4001'0430;
inline constexpr std::uintptr_t kCsIfg = 0x4001'0448;
inline constexpr std::uintptr_t kCsClrifg = 0x4001'0450;
inline constexpr std::uint32_t kCsUnlock = 0x695A;
inline constexpr std::uint32_t kCsLowFrequencyCrystalFault = 1u << 0;
inline constexpr std::uint32_t kCsHighFrequencyCrystalFault = 1u << 1;

// Flash read control.
inline constexpr std::uintptr_t kFlashBank0ReadCtl = 0x4001'1010;
inline constexpr std::uintptr_t kFlashBank1ReadCtl = 0x4001'1014;
inline constexpr std::uint32_t kFlashReadBuffering = 0x30;

// Private peripheral bus.
inline constexpr std::uintptr_t kScbCpacr = 0xE000'ED88;
inline constexpr std::uint32_t kCpacrFpuFullAccess = 0x00F0'0000;  // CP10 and CP11
inline constexpr std::uintptr_t kSysctlSramBanken = 0xE004'3014;

}  // namespace reg
