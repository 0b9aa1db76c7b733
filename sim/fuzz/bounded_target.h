#pragma once
// A DebugTarget for fuzzing the protocol: 256 bytes of RAM, a PC that walks two bytes a step, runs
// that end after a fixed number of steps. It aborts when the protocol breaks the target's contract:
// a register index out of range (a wild array access in the real simulator) or a memory access of
// zero bytes (the protocol answers those itself).
#include <array>
#include <cstdint>
#include <cstring>
#include <set>

#include "fuzz_check.h"
#include "gdb/debug_target.h"

namespace fuzz {

class BoundedTarget : public gdb::DebugTarget {
 public:
  static constexpr std::uint32_t kRamBase = 0x2000'0000;
  static constexpr int kRunSteps = 64;

  std::uint32_t read_register(int index) override {
    FUZZ_CHECK(index >= 0 && index < gdb::kRegisterCount);
    return registers_[static_cast<std::size_t>(index)];
  }
  void write_register(int index, std::uint32_t value) override {
    FUZZ_CHECK(index >= 0 && index < gdb::kRegisterCount);
    registers_[static_cast<std::size_t>(index)] = value;
  }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    FUZZ_CHECK(!out.empty());
    if (!in_ram(address, out.size())) return false;
    std::memcpy(out.data(), &ram_[address - kRamBase], out.size());
    return true;
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override {
    FUZZ_CHECK(!in.empty());
    if (!in_ram(address, in.size())) return false;
    std::memcpy(&ram_[address - kRamBase], in.data(), in.size());
    return true;
  }
  bool add_breakpoint(std::uint32_t address) override {
    if (breakpoints_.size() >= 16) return false;
    return breakpoints_.insert(address).second;
  }
  bool remove_breakpoint(std::uint32_t address) override { return breakpoints_.erase(address) == 1; }

  gdb::StopReason resume(const std::function<bool()>& stop_requested) override {
    for (int i = 0; i < kRunSteps; ++i) {
      step();
      if (breakpoints_.count(registers_[15] & ~1u) != 0) return gdb::StopReason::kBreakpoint;
      if (stop_requested()) return gdb::StopReason::kInterrupt;
    }
    return gdb::StopReason::kExited;
  }
  gdb::StopReason step() override {
    registers_[15] += 2;
    return gdb::StopReason::kStep;
  }

 private:
  static bool in_ram(std::uint32_t address, std::size_t size) {
    return address >= kRamBase && size <= kRamSize && address - kRamBase <= kRamSize - size;
  }
  static constexpr std::size_t kRamSize = 256;
  std::array<std::uint32_t, gdb::kRegisterCount> registers_{};
  std::array<std::uint8_t, kRamSize> ram_{};
  std::set<std::uint32_t> breakpoints_;
};

}  // namespace fuzz
