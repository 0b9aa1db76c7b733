#pragma once
// The board simulator: a Cortex-M4 core (Unicorn) running a firmware image against the board model
// (memory map, ports, system registers, ROM routines, the LED driver chain), with a
// cycle-approximate clock. Usable as a library: the command line, the debugger server, the VCD
// writer and the live view all drive or listen to this class.
//
// @warning Not thread-safe; every call must come from one thread.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/board_profile.h"
#include "sim/cycle_model.h"
#include "sim/elf_image.h"
#include "sim/link_cost.h"
#include "sim/ports.h"
#include "sim/system_registers.h"

struct uc_struct;

namespace sim {

struct PinChange {
  std::uint64_t cycle;
  chain::Line line;
  bool level;
  std::uint64_t instructions;  // instructions retired up to and including the storing instruction
  std::uint32_t pc;            // address of the storing instruction
};

struct FrameRecord {
  std::uint64_t index;
  std::uint64_t cycle;
  double time_s;
  chain::FrameKind kind;
  std::vector<int> values;  // channel order
  std::string effect;
};

struct Fault {
  std::string cause;
  std::uint32_t pc;
  std::string where;  // symbol of the PC
};

// One call from main into a function that sent frames (or is still running).
struct EffectSegment {
  std::string effect;
  std::uint64_t start_cycle;
  std::uint64_t end_cycle;
  double start_s;
  double end_s;
  std::uint64_t first_frame;
  std::uint64_t frames;
};

struct StackUse {
  std::uint32_t top;      // initial stack pointer
  std::uint32_t limit;    // lowest address of the stack region
  std::uint32_t lowest;   // lowest address written (top when untouched)
  std::uint32_t used() const { return top - lowest; }
  std::uint32_t size() const { return top - limit; }
};

enum class Stop {
  kBound,        // a frame, pass, cycle or time limit was reached
  kIdle,         // the program idles: a branch to itself (the exit loop) or WFI
  kFault,        // see fault()
  kBreakpoint,
  kStep,
  kInterrupted,  // the stop predicate returned true
};

struct Limits {
  std::optional<std::uint64_t> frames;
  std::optional<std::uint64_t> passes;
  std::optional<std::uint64_t> cycles;
  std::optional<double> seconds;
};

struct Options {
  // false: the bare engine, for comparison: peripherals as plain RAM, no cycle model, no frames;
  // only passes are counted (a block hook on main's range).
  bool board_model = true;
};

class Simulator {
 public:
  using FrameListener = std::function<void(const FrameRecord&)>;
  using PinListener = std::function<void(const PinChange&)>;

  Simulator(const ElfImage& image, BoardKind board, Options options = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  void add_frame_listener(FrameListener listener) { frame_listeners_.push_back(std::move(listener)); }
  void add_pin_listener(PinListener listener) { pin_listeners_.push_back(std::move(listener)); }

  // Runs until a limit, the end of the program, a fault, a breakpoint, or until `stop_requested`
  // (polled after every slice of `slice_cycles` simulated cycles) returns true. Resumable; a run
  // that ended idle or faulted stays so.
  Stop run(const Limits& limits, const std::function<bool()>& stop_requested = {},
           std::uint64_t slice_cycles = 200'000);
  // Executes exactly one instruction.
  Stop step();

  std::uint64_t cycles() const { return cycle_; }
  std::uint64_t instructions() const { return instructions_; }
  std::uint64_t frames() const { return frame_count_; }
  std::uint64_t frames_of(chain::FrameKind kind) const;
  std::uint64_t passes_completed() const { return arrivals_ > 0 ? arrivals_ - 1 : 0; }
  bool has_show_loop() const { return first_loop_call_.has_value(); }
  double seconds() const { return seconds_at(cycle_); }
  double seconds_at(std::uint64_t cycle) const;
  std::uint32_t mclk_hz() const { return mclk_hz_; }
  const std::string& effect() const { return effect_; }
  const std::vector<EffectSegment>& effect_segments() const { return segments_; }
  // Whether the last segment's function is still running (its end is now).
  bool effect_running() const { return segment_open_; }
  const std::optional<Fault>& fault() const { return fault_; }
  bool idle() const { return idle_; }
  const std::string& idle_reason() const { return idle_reason_; }
  StackUse stack_use();
  bool line_level(chain::Line line) const { return line_level_[static_cast<int>(line)]; }
  // What the link's bits cost so far (fed by every pin change).
  const LinkCost& link_cost() const { return link_cost_; }
  // Per port p (1 to 10): the driven pins whose level changed since the last clear.
  std::array<std::uint8_t, 11> toggled_pins() const { return toggled_pins_; }  // [0] unused
  void clear_toggled_pins() { toggled_pins_.fill(0); }

  const ElfImage& image() const { return image_; }
  const BoardProfile& board() const { return board_; }
  const SystemRegisters& registers() const { return registers_; }
  const Ports& ports() const { return ports_; }
  const chain::DriverChain& driver_chain() const { return chain_; }

  // Debugger access. Register numbers: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr.
  std::uint32_t read_register(int index);
  void write_register(int index, std::uint32_t value);
  bool read_memory(std::uint32_t address, std::span<std::uint8_t> out);
  bool write_memory(std::uint32_t address, std::span<const std::uint8_t> in);
  bool add_breakpoint(std::uint32_t address);
  bool remove_breakpoint(std::uint32_t address);

 private:
  friend struct Hooks;
  void map_memory();
  void install_hooks();
  void analyse_main();
  void paint_stack();
  Block& block(std::uint32_t address, std::uint32_t size);
  void on_block(std::uint32_t address, std::uint32_t size);
  void on_rom_routine(std::uint32_t address);
  void on_breakpoint(std::uint32_t address);
  void on_step(std::uint32_t address);
  void settle_previous(std::uint32_t next_address);
  void settle_on_return(std::uint32_t pc);
  std::optional<std::uint32_t> match_access(bool store, unsigned size);
  std::uint64_t access_cycle(bool store, unsigned size);
  struct Store {
    std::uint64_t cycle;
    std::uint64_t instructions;  // up to and including the store
    std::uint32_t pc;
  };
  Store store_site(unsigned size);
  std::uint32_t access_instruction(bool store, unsigned size);
  void port_write(std::uint32_t offset, unsigned size, std::uint32_t value);
  void system_write(std::uint32_t address, unsigned size, std::uint32_t value);
  void clock_changed(std::uint64_t cycle);
  void on_frame(const chain::Frame& frame);
  void set_fault(std::string cause, std::uint32_t pc);
  void request_stop();
  void stop_here(std::uint32_t address);
  void begin_effect(std::uint32_t address);
  void end_effect();
  Stop run_slice(std::uint64_t stop_cycle);
  std::uint64_t limit_cycle(const Limits& limits) const;
  bool limit_reached(const Limits& limits) const;

  const ElfImage& image_;
  const BoardProfile& board_;
  Options options_;
  uc_struct* uc_ = nullptr;
  CycleModel cycle_model_;
  Ports ports_;
  SystemRegisters registers_;
  chain::DriverChain chain_;
  std::vector<FrameListener> frame_listeners_;
  std::vector<PinListener> pin_listeners_;

  // Blocks: an index by half-word address for flash, a map for the rest.
  std::vector<Block*> flash_blocks_;
  std::unordered_map<std::uint64_t, std::unique_ptr<Block>> blocks_;

  // Where the run is.
  Block* current_ = nullptr;
  std::uint64_t block_cycle_ = 0;
  std::size_t op_cursor_ = 0;
  std::uint64_t cycle_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint64_t stop_cycle_ = 0;
  bool stop_pending_ = false;
  bool engine_stopped_ = false;  // this class asked the engine to stop
  std::optional<std::uint32_t> stop_pc_;
  bool breakpoint_hit_ = false;
  std::optional<std::uint32_t> skip_breakpoint_at_;
  int step_seen_ = -1;  // -1: not stepping
  bool step_done_ = false;

  // Clock: seconds = base + (cycle - base cycle) / MCLK.
  std::uint32_t mclk_hz_ = 0;
  double time_base_s_ = 0;
  std::uint64_t time_base_cycle_ = 0;

  // Show tracking.
  std::uint32_t main_start_ = 0, main_end_ = 0;
  std::optional<std::uint32_t> first_loop_call_;
  std::optional<std::uint32_t> default_handler_;
  bool call_from_main_ = false;
  bool arrival_ = false;
  std::uint64_t arrivals_ = 0;
  std::uint64_t pass_limit_ = 0;  // stop once this many passes completed (0: none)
  std::uint64_t frame_limit_ = 0;
  std::string effect_ = "main";
  std::vector<EffectSegment> segments_;
  bool segment_open_ = false;

  std::uint64_t frame_count_ = 0;
  std::uint64_t frame_kind_count_[2] = {0, 0};
  bool line_level_[chain::kLineCount] = {};
  LinkCost link_cost_;
  std::array<std::uint8_t, 11> toggled_pins_{};

  std::optional<Fault> fault_;
  bool idle_ = false;
  std::string idle_reason_;
  std::map<std::uint32_t, std::uint64_t> breakpoints_;  // address -> hook handle
  std::uint32_t stack_limit_ = 0;
};

std::string_view stop_name(Stop stop);

}  // namespace sim
