// SystemInit: the register accesses of the reset path, in this order.
#include "platform_backend/registers.h"
#include "startup/handlers.h"

extern "C" void SystemInit() {
  // 1. CP10 and CP11 full access, so floating-point instructions may run.
  reg::u32(reg::kScbCpacr) = reg::u32(reg::kScbCpacr) | reg::kCpacrFpuFullAccess;
  // 2. Watchdog held (password in the upper byte).
  reg::u16(reg::kWatchdogCtl) = reg::kWatchdogPassword | reg::kWatchdogHold;
  // 3. SRAM banks up to bank 7 enabled.
  reg::u32(reg::kSysctlSramBanken) = 0x0000'0080;
  // 4-7. Clock system: unlock, DCO range 1 with tune 0 (3 MHz), MCLK from the DCO undivided, lock.
  reg::u32(reg::kCsKey) = reg::kCsUnlock;
  reg::u32(reg::kCsCtl0) = 0x0001'0000;
  reg::u32(reg::kCsCtl1) = (reg::u32(reg::kCsCtl1) & ~0x0007'0007u) | 3u;
  reg::u32(reg::kCsKey) = 0;
  // 8-9. Flash read buffering off for both banks.
  reg::u32(reg::kFlashBank0ReadCtl) = reg::u32(reg::kFlashBank0ReadCtl) & ~reg::kFlashReadBuffering;
  reg::u32(reg::kFlashBank1ReadCtl) = reg::u32(reg::kFlashBank1ReadCtl) & ~reg::kFlashReadBuffering;
}
