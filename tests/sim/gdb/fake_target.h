/*
 * Stands in for a debugged core using plain containers that a test can preset and inspect.
 * `resume()` is a loop over `step()`, which moves the PC in `registers[15]`; after each step it
 * compares the new PC with the end, the watched store and the breakpoints, then polls for an
 * interrupt. Register and memory calls work on the same public arrays, so a PC written through
 * `write_register()` is where the next step starts.
 */
#pragma once
// A DebugTarget with a toy program: every instruction is 2 bytes long and does nothing, so the PC
// walks up from its start; reaching `exit_pc` is the end of the program. 64 bytes of RAM at kRamBase.
// The instruction before `store_pc` writes the word at kRamBase: a write watchpoint on it stops
// there.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "gdb/debug_target.h"

class FakeTarget : public gdb::DebugTarget {
 public:
  static constexpr std::uint32_t kRamBase = 0x20000000;

  FakeTarget() {
    for (int i = 0; i < 15; ++i) registers[i] = 0x01020300u + static_cast<std::uint32_t>(i);
    registers[15] = 0x101;  // Thumb: bit 0 set, as the engine keeps it
    registers[16] = 0x01000000;
    for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i);
  }

  std::uint32_t pc() const { return registers[15] & ~1u; }

  // `at()` throws `std::out_of_range` for an index outside the register array; a negative one
  // converts to a huge unsigned value and throws too.
  std::uint32_t read_register(int index) override { return registers.at(index); }
  void write_register(int index, std::uint32_t value) override { registers.at(index) = value; }

  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    if (!in_ram(address, out.size())) return false;
    std::memcpy(out.data(), &ram[address - kRamBase], out.size());
    return true;
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override {
    if (!in_ram(address, in.size())) return false;
    std::memcpy(&ram[address - kRamBase], in.data(), in.size());
    return true;
  }

  // False for an address already in the set; removal likewise returns false when nothing was there
  // to erase.
  bool add_breakpoint(std::uint32_t address) override { return breakpoints.insert(address).second; }
  bool remove_breakpoint(std::uint32_t address) override { return breakpoints.erase(address) == 1; }

  using Watch = std::tuple<gdb::WatchKind, std::uint32_t, std::uint32_t>;
  bool add_watchpoint(gdb::WatchKind kind, std::uint32_t address, std::uint32_t length) override {
    return watchpoints.insert({kind, address, length}).second;
  }
  bool remove_watchpoint(gdb::WatchKind kind, std::uint32_t address, std::uint32_t length) override {
    return watchpoints.erase({kind, address, length}) == 1;
  }
  std::optional<gdb::WatchHit> watch_hit() const override { return hit; }
  Features features() const override { return offered; }
  // Going back: to the start of a history that holds nothing, once offered.
  std::optional<gdb::StopReason> reverse_step(const std::function<bool()>&) override {
    return offered.reverse ? std::optional(gdb::StopReason::kReplayBegin) : std::nullopt;
  }
  std::string stop_note() const override { return note; }
  std::string monitor(std::string_view command, const std::function<bool()>&) override {
    commands.emplace_back(command);
    return monitor_output;
  }

  // Steps before it looks at breakpoints, so resuming from a breakpoint's address leaves it
  // instead of stopping there again. At least one step is tried even if a stop is already
  // requested.
  gdb::StopReason resume(const std::function<bool()>& stop_requested) override {
    ++resumes;
    hit.reset();
    for (;;) {
      if (step() == gdb::StopReason::kExited) return gdb::StopReason::kExited;
      // Only a write watch of exactly 4 bytes at `kRamBase` fires; others are stored without
      // effect here. This test precedes the breakpoint one, so the watchpoint wins when both are
      // at `store_pc`.
      if (pc() == store_pc && watchpoints.count({gdb::WatchKind::kWrite, kRamBase, 4})) {
        hit = gdb::WatchHit{gdb::WatchKind::kWrite, kRamBase};
        return gdb::StopReason::kWatchpoint;
      }
      if (breakpoints.count(pc())) return gdb::StopReason::kBreakpoint;
      if (stop_requested()) return gdb::StopReason::kInterrupt;
    }
  }
  gdb::StopReason step() override {
    if (pc() == exit_pc) return gdb::StopReason::kExited;
    // Adding 2 keeps the Thumb bit: 0x101 becomes 0x103, and `pc()` gives 0x102. From the initial
    // PC to the default `exit_pc` is (0x200 - 0x100) / 2 = 128 steps.
    registers[15] += 2;
    ++steps;
    return pc() == exit_pc ? gdb::StopReason::kExited : gdb::StopReason::kStep;
  }

  std::array<std::uint32_t, gdb::kRegisterCount> registers{};
  std::vector<std::uint8_t> ram = std::vector<std::uint8_t>(64);
  std::set<std::uint32_t> breakpoints;
  std::set<Watch> watchpoints;
  std::optional<gdb::WatchHit> hit;
  Features offered{.watchpoints = true};
  std::string note;
  std::string monitor_output;
  std::vector<std::string> commands;
  std::uint32_t store_pc = 0x1c0;
  std::uint32_t exit_pc = 0x200;
  int steps = 0;
  int resumes = 0;

 private:
  bool in_ram(std::uint32_t address, std::size_t size) const {
    // The size is checked first so that `ram.size() - size` can't wrap. With 64 bytes, 2 bytes at
    // offset 62 pass (62 <= 62) and 4 bytes there fail (62 > 60).
    return address >= kRamBase && size <= ram.size() && address - kRamBase <= ram.size() - size;
  }
};
