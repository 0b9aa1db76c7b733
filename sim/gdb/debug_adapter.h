#pragma once
// The simulator as the debugger server's target: the one place where the two meet.
#include "gdb/debug_target.h"
#include "sim/simulator.h"

namespace sim {

class DebugAdapter : public gdb::DebugTarget {
 public:
  explicit DebugAdapter(Simulator& simulator) : sim_(simulator) {}

  std::uint32_t read_register(int index) override { return sim_.read_register(index); }
  void write_register(int index, std::uint32_t value) override { sim_.write_register(index, value); }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return sim_.read_memory(address, out);
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override {
    return sim_.write_memory(address, in);
  }
  bool add_breakpoint(std::uint32_t address) override { return sim_.add_breakpoint(address); }
  bool remove_breakpoint(std::uint32_t address) override { return sim_.remove_breakpoint(address); }
  gdb::StopReason resume(const std::function<bool()>& stop_requested) override;
  gdb::StopReason step() override;

 private:
  Simulator& sim_;
};

}  // namespace sim
