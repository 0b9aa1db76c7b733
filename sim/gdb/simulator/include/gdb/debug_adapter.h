#pragma once
// The simulator as the debugger server's target: the one place where the two meet.
//
// While an adapter exists the board is held by the debugger: the run's limits stop the target
// (and gdb is told which), an idling image goes on idling, and `monitor` commands run it to a
// frame, an effect or a moment. When the adapter goes (gdb detached or went away) it lets go:
// every breakpoint and watchpoint is removed and the run can go on as if no debugger had been
// there.
#include <functional>
#include <ostream>
#include <string>

#include "gdb/debug_target.h"
#include "gdb/history.h"
#include "sim/simulator.h"

namespace sim {

class DebugAdapter : public gdb::DebugTarget {
 public:
  // `describe_limit` names the limit the run has reached ("frame limit (5)"); `history_bytes`
  // bounds the snapshots kept for going back; `log` (boardsim's standard error) is told why a
  // write was refused where gdb does not say it.
  DebugAdapter(Simulator& simulator, const Limits& limits,
               std::function<std::string()> describe_limit = {},
               std::size_t history_bytes = History::kDefaultBytes, std::ostream* log = nullptr);
  ~DebugAdapter() override;
  DebugAdapter(const DebugAdapter&) = delete;
  DebugAdapter& operator=(const DebugAdapter&) = delete;

  // Told, about once a second, where a replay that has taken over a second stands ("" once it
  // is over); for a progress line on the user's terminal.
  void set_progress(std::function<void(const std::string&)> progress) { progress_ = std::move(progress); }

  std::uint32_t read_register(int index) override { return now().read_register(index); }
  void write_register(int index, std::uint32_t value) override;
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out) override {
    return now().read_memory(address, out);
  }
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in) override;
  bool add_breakpoint(std::uint32_t address) override;
  bool remove_breakpoint(std::uint32_t address) override;
  bool add_watchpoint(gdb::WatchKind kind, std::uint32_t address, std::uint32_t length) override;
  bool remove_watchpoint(gdb::WatchKind kind, std::uint32_t address, std::uint32_t length) override;
  std::optional<gdb::WatchHit> watch_hit() const override;
  gdb::StopReason resume(const std::function<bool()>& stop_requested) override;
  gdb::StopReason step() override;
  Features features() const override { return {.watchpoints = true, .reverse = true}; }
  std::optional<gdb::StopReason> reverse_step(const std::function<bool()>& stop_requested) override;
  std::optional<gdb::StopReason> reverse_continue(
      const std::function<bool()>& stop_requested) override;
  std::string write_refusal() const override;
  std::string stop_note() const override { return note_; }
  void tell_refusal(std::string_view text) override;
  // Whether gdb looks at the past (a replayed board).
  bool in_the_past() const { return in_past_; }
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
  std::string back_to_frame(std::uint64_t n, const std::function<bool()>& stop_requested);
  // The function NAME for `monitor effect`, or nullptr.
  const Symbol* function_named(std::string_view name) const;
  std::string unknown_effect(std::string_view name) const;
  std::string effect_here() const;

  Simulator& now() const { return in_past_ ? history_->board() : sim_; }
  // The replay board, made on first use with gdb's breakpoints and watchpoints.
  History& history();
  // Forward in the past: up to the live end, where the live run takes over (nullopt), or a stop.
  std::optional<Stop> forward_in_the_past(bool step, const std::function<bool()>& stop_requested);

  Simulator& sim_;
  const Limits& limits_;
  std::function<std::string()> describe_limit_;
  std::string note_;
  std::size_t history_bytes_;
  std::ostream* log_;
  std::unique_ptr<History> history_;
  bool in_past_ = false;
  // A trip back that did not get where it went: why, for gdb's console.
  gdb::StopReason cut_short();
  // `stop_requested` with the progress told on the way; `done` ends it.
  std::function<bool()> with_progress(const std::function<bool()>& stop_requested);
  void progress_done();
  std::string stops_key() const;

  std::function<void(const std::string&)> progress_;
  bool progress_shown_ = false;

  std::vector<History::Write> writes_;      // gdb's writes into the live board, for replayed boards
  std::vector<std::uint32_t> breakpoints_;  // gdb's, for replayed boards
  std::vector<std::tuple<WatchKind, std::uint32_t, std::uint32_t>> watchpoints_;
};

}  // namespace sim
