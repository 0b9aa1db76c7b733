#pragma once
// The simulator as the debugger server's target: the one place where the two meet.
//
// While an adapter exists the board is held by the debugger: the run's limits stop the target
// (and gdb is told which), an idling image goes on idling, and `monitor` commands run it to a
// frame, an effect or a moment. When the adapter goes (gdb detached or went away) it lets go:
// every breakpoint and watchpoint is removed and the run can go on as if no debugger had been
// there.
#include <functional>
#include <string>

#include "gdb/debug_target.h"
#include "sim/simulator.h"

namespace sim {

class DebugAdapter : public gdb::DebugTarget {
 public:
  // `describe_limit` names the limit the run has reached ("frame limit (5)").
  DebugAdapter(Simulator& simulator, const Limits& limits,
               std::function<std::string()> describe_limit = {});
  ~DebugAdapter() override;
  DebugAdapter(const DebugAdapter&) = delete;
  DebugAdapter& operator=(const DebugAdapter&) = delete;

  std::uint32_t read_register(int index) override { return now().read_register(index); }
  void write_register(int index, std::uint32_t value) override {
    if (!past_) sim_.write_register(index, value);
  }
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return now().read_memory(address, out);
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override {
    return !past_ && sim_.write_memory(address, in);
  }
  bool add_breakpoint(std::uint32_t address) override;
  bool remove_breakpoint(std::uint32_t address) override;
  bool add_watchpoint(gdb::WatchKind kind, std::uint32_t address, std::uint32_t length) override;
  bool remove_watchpoint(gdb::WatchKind kind, std::uint32_t address, std::uint32_t length) override;
  std::optional<gdb::WatchHit> watch_hit() const override;
  gdb::StopReason resume(const std::function<bool()>& stop_requested) override;
  gdb::StopReason step() override;
  std::optional<gdb::StopReason> reverse_step() override;
  std::optional<gdb::StopReason> reverse_continue(
      const std::function<bool()>& stop_requested) override;
  std::string write_refusal() const override;
  std::string stop_note() const override { return note_; }
  // Whether gdb looks at the past (a replayed board).
  bool in_the_past() const { return past_ != nullptr; }
  std::string monitor(std::string_view command,
                      const std::function<bool()>& stop_requested) override;

 private:
  gdb::StopReason stopped(Stop stop);
  std::string limit_name() const;
  // Runs within the run's limits and `to`; says why it stopped when that is not `to`.
  std::string run_to(const Limits& to, const std::function<bool()>& stop_requested,
                     const std::string& goal);
  std::string monitor_frame(std::string_view argument, const std::function<bool()>& stop_requested);
  std::string monitor_effect(std::string_view name, const std::function<bool()>& stop_requested);
  std::string monitor_time(std::string_view argument, const std::function<bool()>& stop_requested);
  std::string monitor_info() const;
  std::string monitor_reset();

  Simulator& now() const { return past_ ? *past_ : sim_; }
  // A board from reset with gdb's breakpoints and watchpoints (or none).
  std::unique_ptr<Simulator> fresh_board(bool with_stops) const;
  // Runs `s` forward until it has retired `instructions`, or until a breakpoint, a watchpoint, a
  // fault or a stop request stops it first (returned).
  static std::optional<Stop> replay_to(Simulator& s, std::uint64_t instructions,
                                       const std::function<bool()>& stop_requested);
  // Forward in the past: up to the live end, where the live run takes over (nullopt), or a stop.
  std::optional<Stop> forward_in_the_past(bool step, const std::function<bool()>& stop_requested);

  Simulator& sim_;
  const Limits& limits_;
  std::function<std::string()> describe_limit_;
  std::string note_;
  std::unique_ptr<Simulator> past_;
  std::vector<std::uint32_t> breakpoints_;  // gdb's, for replayed boards
  std::vector<std::tuple<WatchKind, std::uint32_t, std::uint32_t>> watchpoints_;
};

}  // namespace sim
