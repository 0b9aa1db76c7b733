#pragma once
// What the GDB remote server needs from the thing it debugs. The board simulator implements it; the
// server knows nothing of the emulation engine.
//
// Register numbers are those of the M-profile target description: 0-12 r0-r12, 13 sp, 14 lr, 15 pc,
// 16 xpsr (regnum 25 in the description; the 17th word of a `g` reply).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace gdb {

inline constexpr int kRegisterCount = 17;
inline constexpr int kXpsrIndex = 16;

enum class StopReason {
  kBreakpoint,  // stopped at a breakpoint, before executing it
  kWatchpoint,  // stopped after an instruction that accessed a watched range; see watch_hit()
  kStep,        // one instruction executed
  kInterrupt,   // the client asked to stop (Ctrl-C)
  kLimit,       // a run limit was reached; the target stays where it stopped
  kReplayBegin,  // going back, the start of the history was reached
  kExited,      // the program ended
  kFault,       // the firmware faulted (unmapped access, undefined instruction, Default_Handler)
};

// Z2, Z3 and Z4.
enum class WatchKind { kWrite, kRead, kAccess };

struct WatchHit {
  WatchKind kind;
  std::uint32_t address;  // the first watched byte the access touched
};

class DebugTarget {
 public:
  // What a target implements beyond the calls every target has; the server offers gdb only these.
  struct Features {
    bool watchpoints = false;  // add_watchpoint(), remove_watchpoint(), watch_hit()
    bool reverse = false;      // reverse_step(), reverse_continue()
  };

  virtual ~DebugTarget() = default;
  virtual Features features() const { return {}; }

  virtual std::uint32_t read_register(int index) = 0;
  virtual void write_register(int index, std::uint32_t value) = 0;
  // False when any byte of the range is not mapped.
  virtual bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) = 0;
  virtual bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) = 0;

  virtual bool add_breakpoint(std::uint32_t address) = 0;
  virtual bool remove_breakpoint(std::uint32_t address) = 0;
  // A target without watchpoints refuses them.
  virtual bool add_watchpoint(WatchKind /*kind*/, std::uint32_t /*address*/, std::uint32_t /*length*/) {
    return false;
  }
  virtual bool remove_watchpoint(WatchKind /*kind*/, std::uint32_t /*address*/, std::uint32_t /*length*/) {
    return false;
  }
  virtual std::optional<WatchHit> watch_hit() const { return std::nullopt; }

  // Reverse execution (bs, bc): nullopt where the target cannot go back. kReplayBegin: the target
  // went back as far as its history reaches and stops there. `stop_requested` as for resume():
  // going back may replay a long run.
  virtual std::optional<StopReason> reverse_step(const std::function<bool()>& /*stop_requested*/) {
    return std::nullopt;
  }
  virtual std::optional<StopReason> reverse_continue(const std::function<bool()>& /*stop_requested*/) {
    return std::nullopt;
  }
  // Why the target takes no register or memory writes now (empty: it takes them).
  virtual std::string write_refusal() const { return {}; }

  // `what` ("memory write at 0x20000044") was refused for write_refusal()'s reason, which gdb does
  // not show for it ("Cannot access memory"): the target tells it on its own side.
  virtual void tell_refusal(std::string_view /*text*/) {}

  // Text for the user's console about the last stop (which limit was reached); empty: none.
  virtual std::string stop_note() const { return {}; }
  // A `monitor` command; returns what to show the user. `stop_requested` as for resume().
  virtual std::string monitor(std::string_view /*command*/, const std::function<bool()>& /*stop_requested*/) {
    return "this target has no monitor commands\n";
  }

  // Runs until a breakpoint, a fault, the end of the program, or until `stop_requested` (polled at
  // least every few milliseconds of host time) returns true.
  virtual StopReason resume(const std::function<bool()>& stop_requested) = 0;
  // Executes exactly one instruction.
  virtual StopReason step() = 0;
};

}  // namespace gdb
