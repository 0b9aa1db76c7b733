#pragma once
// What the GDB remote server needs from the thing it debugs. The board simulator implements it; the
// server knows nothing of the emulation engine.
//
// Register numbers are those of the M-profile target description: 0-12 r0-r12, 13 sp, 14 lr, 15 pc,
// 16 xpsr (regnum 25 in the description; the 17th word of a `g` reply).
#include <cstdint>
#include <functional>
#include <span>

namespace gdb {

inline constexpr int kRegisterCount = 17;
inline constexpr int kXpsrIndex = 16;

enum class StopReason {
  kBreakpoint,  // stopped at a breakpoint, before executing it
  kStep,        // one instruction executed
  kInterrupt,   // the client asked to stop (Ctrl-C)
  kExited,      // the program ended (idles in its exit loop) or a run bound was reached
  kFault,       // the firmware faulted (unmapped access, undefined instruction, Default_Handler)
};

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;

  virtual std::uint32_t read_register(int index) = 0;
  virtual void write_register(int index, std::uint32_t value) = 0;
  // False when any byte of the range is not mapped.
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) = 0;

  virtual bool add_breakpoint(std::uint32_t address) = 0;
  virtual bool remove_breakpoint(std::uint32_t address) = 0;

  // Runs until a breakpoint, a fault, the end of the program, or until `stop_requested` (polled at
  // least every few milliseconds of host time) returns true.
  virtual StopReason resume(const std::function<bool()>& stop_requested) = 0;
  // Executes exactly one instruction.
  virtual StopReason step() = 0;
};

}  // namespace gdb
