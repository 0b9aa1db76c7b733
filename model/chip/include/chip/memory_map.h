#pragma once
// The microcontroller's memory map and register addresses, as the board model has them. The
// simulator and the host recorder take their addresses from here; the firmware keeps its own
// register layer, and a test checks that the two agree.
#include <cstdint>

namespace chip::memory_map {

inline constexpr std::uint32_t kFlashBase = 0x0000'0000;
inline constexpr std::uint32_t kFlashSize = 0x0004'0000;
inline constexpr std::uint32_t kRomBase = 0x0200'0000;
inline constexpr std::uint32_t kRomSize = 0x0000'8000;
inline constexpr std::uint32_t kSramBase = 0x2000'0000;
inline constexpr std::uint32_t kSramSize = 0x0001'0000;

// Peripheral pages the board model implements (1 KiB each).
inline constexpr std::uint32_t kPageSize = 0x400;
inline constexpr std::uint32_t kWatchdogPage = 0x4000'4800;
inline constexpr std::uint32_t kPortPage = 0x4000'4C00;
inline constexpr std::uint32_t kClockSystemPage = 0x4001'0400;
inline constexpr std::uint32_t kFlashControlPage = 0x4001'1000;
inline constexpr std::uint32_t kScbPage = 0xE000'EC00;
inline constexpr std::uint32_t kSysctlPage = 0xE004'3000;

}  // namespace chip::memory_map

namespace chip::reg {

// Digital I/O: ports in pairs of 16-bit registers from the port page; the odd port is the low byte,
// the even port the high byte.
inline constexpr int kPortPairs = 5;  // P1/P2 .. P9/P10
inline constexpr std::uint32_t kPortPairStride = 0x20;
inline constexpr std::uint32_t kPortIn = 0x00, kPortOut = 0x02, kPortDir = 0x04, kPortSel0 = 0x0A,
                               kPortSel1 = 0x0C, kPortSelc = 0x16;

// The address of register `offset` of port `port` (1 to 10).
constexpr std::uint32_t port_register(unsigned port, std::uint32_t offset) {
  return memory_map::kPortPage + kPortPairStride * ((port - 1) / 2) + offset + (port - 1) % 2;
}

// Watchdog: 16-bit control register; a write must carry the password in its upper byte.
inline constexpr std::uint32_t kWatchdogCtl = memory_map::kWatchdogPage + 0x0C;
inline constexpr std::uint16_t kWatchdogPassword = 0x5A00;
inline constexpr std::uint16_t kWatchdogHold = 0x0080;

// Clock system: 32-bit registers, writable only while KEY holds the unlock key.
inline constexpr std::uint32_t kCsBase = memory_map::kClockSystemPage;
inline constexpr std::uint32_t kCsKey = kCsBase + 0x00;
inline constexpr std::uint32_t kCsCtl0 = kCsBase + 0x04;
inline constexpr std::uint32_t kCsCtl1 = kCsBase + 0x08;
inline constexpr std::uint32_t kCsClken = kCsBase + 0x30;
inline constexpr std::uint32_t kCsIfg = kCsBase + 0x48;
inline constexpr std::uint32_t kCsClrifg = kCsBase + 0x50;
inline constexpr std::uint32_t kCsUnlockKey = 0x695A;
inline constexpr std::uint32_t kCsLowFrequencyCrystalFault = 1u << 0;
inline constexpr std::uint32_t kCsHighFrequencyCrystalFault = 1u << 1;

// Flash read control: bits 4 and 5 enable read buffering.
inline constexpr std::uint32_t kFlashBank0ReadCtl = memory_map::kFlashControlPage + 0x10;
inline constexpr std::uint32_t kFlashBank1ReadCtl = memory_map::kFlashControlPage + 0x14;
inline constexpr std::uint32_t kFlashReadBuffering = 0x30;

// Private peripheral bus.
inline constexpr std::uint32_t kCpacr = 0xE000'ED88;
inline constexpr std::uint32_t kCpacrFpuFullAccess = 0x00F0'0000;  // CP10 and CP11
inline constexpr std::uint32_t kSramBanken = 0xE004'3014;

static_assert(port_register(3, kPortOut) == 0x4000'4C22);
static_assert(port_register(2, kPortOut) == 0x4000'4C03);
static_assert(kWatchdogCtl == 0x4000'480C && kFlashBank1ReadCtl == 0x4001'1014);

}  // namespace chip::reg
