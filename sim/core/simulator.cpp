#include "sim/simulator.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "sim/engine.h"
#include "sim/memory_map.h"
#include "sim/rom.h"

namespace sim {

namespace mm = memory_map;

namespace {

constexpr std::uint32_t kStackPaint = 0xC5AC'CE55;
constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};
constexpr std::uint32_t kNeverReached = 0xFFFF'FFFE;  // `until`: execute-never space

std::string hex(std::uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", v);
  return buf;
}

}  // namespace

// Engine callbacks, forwarded to the simulator.
struct Hooks {
  static void block(uc_engine*, std::uint64_t address, std::uint32_t size, void* user) {
    static_cast<Simulator*>(user)->on_block(static_cast<std::uint32_t>(address), size);
  }
  static void rom(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
    static_cast<Simulator*>(user)->on_rom_routine(static_cast<std::uint32_t>(address));
  }
  static void breakpoint(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
    static_cast<Simulator*>(user)->on_breakpoint(static_cast<std::uint32_t>(address));
  }
  static void step(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
    static_cast<Simulator*>(user)->on_step(static_cast<std::uint32_t>(address));
  }
  static bool invalid(uc_engine* uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t,
                      void* user) {
    auto* s = static_cast<Simulator*>(user);
    const char* what = "access to unmapped memory";
    switch (type) {
      case UC_MEM_READ_UNMAPPED: what = "read from unmapped memory"; break;
      case UC_MEM_WRITE_UNMAPPED: what = "write to unmapped memory"; break;
      case UC_MEM_FETCH_UNMAPPED: what = "instruction fetch from unmapped memory"; break;
      case UC_MEM_WRITE_PROT: what = "write to read-only memory"; break;
      case UC_MEM_FETCH_PROT: what = "instruction fetch from execute-never memory"; break;
      default: break;
    }
    const bool store = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
    // The engine's PC is the block's start here; find the access among the block's instructions.
    std::uint32_t pc = s->access_instruction(store, static_cast<unsigned>(size));
    if (type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT) {
      pc = static_cast<std::uint32_t>(address);
      std::uint32_t lr = 0;
      uc_reg_read(uc, UC_ARM_REG_LR, &lr);
      s->set_fault(std::string(what) + " at " + hex(static_cast<std::uint32_t>(address)) +
                       " (return address " + hex(lr) + ", " + s->image_.describe(lr & ~1u) + ")",
                   static_cast<std::uint32_t>(address));
    } else {
      s->set_fault(std::string(what) + " at " + hex(static_cast<std::uint32_t>(address)) + " (" +
                       std::to_string(size) + " bytes)",
                   pc);
    }
    s->stop_pc_ = pc;
    return false;
  }
  static void interrupt(uc_engine* uc, std::uint32_t intno, void* user) {
    auto* s = static_cast<Simulator*>(user);
    std::uint32_t pc = 0;
    uc_reg_read(uc, UC_ARM_REG_PC, &pc);
    const char* what = intno == 2 ? "SVC with no handler" : intno == 7 ? "breakpoint instruction"
                                                                       : "processor exception";
    s->set_fault(std::string(what) + " (exception " + std::to_string(intno) + ")", pc);
    s->engine_stopped_ = true;
    uc_emu_stop(uc);
  }

  static std::uint64_t port_read(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
    auto* s = static_cast<Simulator*>(user);
    s->access_cycle(false, size);
    return s->ports_.read(static_cast<std::uint32_t>(offset), size);
  }
  static void port_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
    static_cast<Simulator*>(user)->port_write(static_cast<std::uint32_t>(offset), size,
                                              static_cast<std::uint32_t>(value));
  }
  template <std::uint32_t kBase>
  static std::uint64_t system_read(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
    auto* s = static_cast<Simulator*>(user);
    const std::uint64_t cycle = s->access_cycle(false, size);
    return s->registers_.read(kBase + static_cast<std::uint32_t>(offset), size, cycle);
  }
  template <std::uint32_t kBase>
  static void system_write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
    static_cast<Simulator*>(user)->system_write(kBase + static_cast<std::uint32_t>(offset), size,
                                                static_cast<std::uint32_t>(value));
  }
};

Simulator::Simulator(const ElfImage& image, BoardKind board, Options options)
    : image_(image),
      board_(profile(board)),
      options_(options),
      chain_(board_.driver, board_.drivers),
      flash_blocks_(mm::kFlashSize / 2, nullptr) {
  uc_ = open_cortex_m4();
  map_memory();
  analyse_main();
  install_hooks();
  paint_stack();
  chain_.on_frame([this](const chain::Frame& f) { on_frame(f); });
  mclk_hz_ = registers_.frequency(clock_tree::Signal::kMclk);

  const std::uint32_t sp = image_.initial_sp();
  uc_reg_write(uc_, UC_ARM_REG_SP, &sp);
  const std::uint32_t pc = image_.reset_vector() & ~1u;
  uc_reg_write(uc_, UC_ARM_REG_PC, &pc);
}

Simulator::~Simulator() {
  if (uc_) uc_close(uc_);
}

void Simulator::map_memory() {
  auto check = [](uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("engine: cannot map ") + what + ": " + uc_strerror(e));
  };
  check(uc_mem_map(uc_, mm::kFlashBase, mm::kFlashSize, UC_PROT_READ | UC_PROT_EXEC), "flash");
  check(uc_mem_map(uc_, mm::kRomBase, mm::kRomSize, UC_PROT_READ | UC_PROT_EXEC), "ROM");
  check(uc_mem_map(uc_, mm::kSramBase, mm::kSramSize, UC_PROT_ALL), "SRAM");
  const auto rom_bytes = rom::image();
  uc_mem_write(uc_, mm::kRomBase, rom_bytes.data(), rom_bytes.size());
  for (const auto& s : image_.segments()) uc_mem_write(uc_, s.load_address, s.bytes.data(), s.bytes.size());
}

void Simulator::install_hooks() {
  auto check = [](uc_err e, const char* what) {
    if (e != UC_ERR_OK) throw std::runtime_error(std::string("engine: cannot map ") + what + ": " + uc_strerror(e));
  };
  uc_hook h;
  if (!options_.board_model) {
    for (std::uint32_t page : {mm::kWatchdogPage, mm::kPortPage, mm::kClockSystemPage, mm::kFlashControlPage,
                               mm::kScbPage, mm::kSysctlPage})
      check(uc_mem_map(uc_, page, mm::kPageSize, UC_PROT_READ | UC_PROT_WRITE), "peripheral page");
    if (main_end_ > main_start_)
      uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Hooks::block), this, main_start_, main_end_ - 1);
    return;
  }
  check(uc_mmio_map(uc_, mm::kPortPage, mm::kPageSize, &Hooks::port_read, this, &Hooks::port_write, this), "ports");
  check(uc_mmio_map(uc_, mm::kWatchdogPage, mm::kPageSize, &Hooks::system_read<mm::kWatchdogPage>, this,
                    &Hooks::system_write<mm::kWatchdogPage>, this), "watchdog");
  check(uc_mmio_map(uc_, mm::kClockSystemPage, mm::kPageSize, &Hooks::system_read<mm::kClockSystemPage>, this,
                    &Hooks::system_write<mm::kClockSystemPage>, this), "clock system");
  check(uc_mmio_map(uc_, mm::kFlashControlPage, mm::kPageSize, &Hooks::system_read<mm::kFlashControlPage>, this,
                    &Hooks::system_write<mm::kFlashControlPage>, this), "flash control");
  check(uc_mmio_map(uc_, mm::kScbPage, mm::kPageSize, &Hooks::system_read<mm::kScbPage>, this,
                    &Hooks::system_write<mm::kScbPage>, this), "SCB");
  check(uc_mmio_map(uc_, mm::kSysctlPage, mm::kPageSize, &Hooks::system_read<mm::kSysctlPage>, this,
                    &Hooks::system_write<mm::kSysctlPage>, this), "SYSCTL");

  uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Hooks::block), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::rom), this, rom::kRoutineArea,
              rom::kRoutineAreaEnd - 1);
  uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&Hooks::invalid), this, 1, 0);
  uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&Hooks::interrupt), this, 1, 0);
}

// main's extent, its show loop (the target of its last backward branch) and the first call in it.
void Simulator::analyse_main() {
  if (const Symbol* d = image_.find("Default_Handler"); d && d->function) default_handler_ = d->address;
  const Symbol* m = image_.find("main");
  if (!m || !m->function || m->size == 0) return;
  main_start_ = m->address;
  main_end_ = m->address + m->size;
  std::vector<std::uint8_t> code(m->size);
  if (uc_mem_read(uc_, main_start_, code.data(), code.size()) != UC_ERR_OK) return;
  csh cs;
  if (cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &cs) != CS_ERR_OK) return;
  cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
  cs_insn* insn = nullptr;
  const std::size_t n = cs_disasm(cs, code.data(), code.size(), main_start_, 0, &insn);
  std::optional<std::uint32_t> loop_start;
  std::vector<std::uint32_t> calls;
  for (std::size_t i = 0; i < n; ++i) {
    const cs_arm& arm = insn[i].detail->arm;
    const auto address = static_cast<std::uint32_t>(insn[i].address);
    if (insn[i].id == ARM_INS_BL || insn[i].id == ARM_INS_BLX) calls.push_back(address);
    if (insn[i].id == ARM_INS_B && (arm.cc == ARM_CC_AL || arm.cc == ARM_CC_INVALID) && arm.op_count == 1 &&
        arm.operands[0].type == ARM_OP_IMM) {
      const auto target = static_cast<std::uint32_t>(arm.operands[0].imm);
      if (target >= main_start_ && target <= address) loop_start = target;
    }
  }
  if (n > 0) cs_free(insn, n);
  cs_close(&cs);
  if (loop_start)
    for (std::uint32_t c : calls)
      if (c >= *loop_start) {
        first_loop_call_ = c;
        break;
      }
}

// The stack region is filled with a pattern; the lowest overwritten word is the high-water mark.
void Simulator::paint_stack() {
  const std::uint32_t top = image_.initial_sp();
  std::uint32_t limit = mm::kSramBase;
  if (const Symbol* s = image_.find("__stack_start")) limit = s->address;
  else if (const Symbol* b = image_.find("__bss_end")) limit = b->address;
  limit = std::min(std::max(limit, mm::kSramBase), top) & ~3u;
  stack_limit_ = limit;
  std::vector<std::uint32_t> paint((top - limit) / 4, kStackPaint);
  if (!paint.empty()) uc_mem_write(uc_, limit, paint.data(), paint.size() * 4);
}

StackUse Simulator::stack_use() {
  const std::uint32_t top = image_.initial_sp();
  std::vector<std::uint32_t> words((top - stack_limit_) / 4);
  if (!words.empty()) uc_mem_read(uc_, stack_limit_, words.data(), words.size() * 4);
  std::uint32_t lowest = top;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] != kStackPaint) {
      lowest = stack_limit_ + static_cast<std::uint32_t>(4 * i);
      break;
    }
  return {top, stack_limit_, lowest};
}

Block& Simulator::block(std::uint32_t address, std::uint32_t size) {
  Block** slot = address < mm::kFlashSize ? &flash_blocks_[address >> 1] : nullptr;
  if (slot && *slot && (*slot)->size == size) return **slot;
  const std::uint64_t key = (std::uint64_t{address} << 32) | size;
  auto it = blocks_.find(key);
  if (it == blocks_.end()) {
    std::vector<std::uint8_t> code(size);
    if (size > 0) uc_mem_read(uc_, address, code.data(), size);
    auto b = std::make_unique<Block>(cycle_model_.decode(address, code));
    b->in_main = address >= main_start_ && address < main_end_;
    b->first_loop_call = b->in_main && b->ends_with_call && first_loop_call_ && b->exit_address == *first_loop_call_;
    b->default_handler = default_handler_ && address == *default_handler_;
    b->special = b->in_main || b->default_handler || b->self_loop || b->uses_fpu ||
                 (address >= mm::kRomBase && address < mm::kRomBase + mm::kRomSize);
    it = blocks_.emplace(key, std::move(b)).first;
  }
  if (slot) *slot = it->second.get();
  return *it->second;
}

void Simulator::settle_previous(std::uint32_t next_address) {
  Block* b = current_;
  if (!b) return;
  current_ = nullptr;
  if (b->exit_self_branch && next_address == b->exit_address) {
    // The block ran into an idle branch to itself: the idle loop itself is not counted.
    instructions_ += b->count - 1;
    cycle_ = block_cycle_ + b->prefix[b->count - 1];
    return;
  }
  instructions_ += b->count;
  cycle_ = block_cycle_ + b->cost + (b->conditional_exit && next_address != b->end() ? 1 : 0);
  if (b->in_main && b->ends_with_call) {
    call_from_main_ = true;
    if (b->first_loop_call) arrival_ = true;
  }
}

void Simulator::settle_on_return(std::uint32_t pc) {
  Block* b = current_;
  if (!b) return;
  if (pc >= b->start && pc < b->end()) {
    const std::uint32_t i = b->index_of(pc);
    if (i < b->count) {
      current_ = nullptr;
      instructions_ += i;
      cycle_ = block_cycle_ + b->prefix[i];
      return;
    }
  }
  settle_previous(pc);
}

void Simulator::on_block(std::uint32_t address, std::uint32_t size) {
  settle_previous(address);
  if (!options_.board_model) {
    // Bare engine: count passes only (this hook covers main alone).
    Block& b = block(address, size);
    if (b.first_loop_call) {
      ++arrivals_;
      if (pass_limit_ && passes_completed() >= pass_limit_) stop_here(address);
    }
    return;
  }
  Block& b = block(address, size);
  if (!b.special && !call_from_main_ && !stop_pending_ && cycle_ < stop_cycle_) {
    current_ = &b;
    block_cycle_ = cycle_;
    op_cursor_ = 0;
    return;
  }
  if (b.default_handler) {
    std::uint32_t lr = 0;
    uc_reg_read(uc_, UC_ARM_REG_LR, &lr);
    set_fault("branch into Default_Handler (return address " + hex(lr) + ", " + image_.describe(lr & ~1u) + ")",
              address);
    stop_here(address);
    return;
  }
  if (b.self_loop) {
    idle_ = true;
    idle_reason_ = "idles in a branch to itself at " + image_.describe(address);
    stop_here(address);
    return;
  }
  if (b.uses_fpu && !registers_.fpu_enabled()) {
    set_fault("floating-point instruction while CPACR denies access to the FPU", address);
    stop_here(address);
    return;
  }
  if (address >= mm::kRomBase && address < mm::kRomBase + mm::kRomSize && !rom::entry_at(address)) {
    set_fault("execution in ROM outside the driver table's routines", address);
    stop_here(address);
    return;
  }
  if (std::exchange(call_from_main_, false)) {
    if (std::exchange(arrival_, false)) {
      ++arrivals_;
      if (pass_limit_ && passes_completed() >= pass_limit_) {
        request_stop();
        call_from_main_ = true;  // the callee has not started: begin its effect on resume
        arrival_ = false;
      }
    }
    if (!stop_pending_) begin_effect(address);
  } else if (b.in_main && segment_open_) {
    end_effect();
  }
  if (stop_pending_ || cycle_ >= stop_cycle_) {
    stop_here(address);
    return;
  }
  current_ = &b;
  block_cycle_ = cycle_;
  op_cursor_ = 0;
}

void Simulator::begin_effect(std::uint32_t address) {
  if (segment_open_) end_effect();
  const Symbol* s = image_.function_at(address);
  effect_ = s ? s->plain : hex(address);
  segments_.push_back({effect_, cycle_, cycle_, seconds_at(cycle_), seconds_at(cycle_), frame_count_, 0});
  segment_open_ = true;
}

void Simulator::end_effect() {
  auto& s = segments_.back();
  s.end_cycle = cycle_;
  s.end_s = seconds_at(cycle_);
  segment_open_ = false;
  effect_ = "main";
  if (s.frames == 0) segments_.pop_back();  // calls that sent nothing (set-up, readbacks)
}

void Simulator::on_rom_routine(std::uint32_t address) {
  const auto entry = rom::entry_at(address);
  if (!entry) return;
  const auto routine = rom::routine(*entry);
  std::uint32_t r[3] = {};
  uc_reg_read(uc_, UC_ARM_REG_R0, &r[0]);
  uc_reg_read(uc_, UC_ARM_REG_R1, &r[1]);
  uc_reg_read(uc_, UC_ARM_REG_R2, &r[2]);
  if (!routine) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "unknown ROM entry: table %d (pointer word %s), entry %d", entry->table,
                  hex(rom::kPointerWords + 4u * static_cast<std::uint32_t>(entry->table)).c_str(), entry->entry);
    std::uint32_t lr = 0;
    uc_reg_read(uc_, UC_ARM_REG_LR, &lr);
    set_fault(std::string(msg) + ", called from " + image_.describe(lr & ~1u), address);
    return;
  }
  registers_.log_rom_call(cycle_, address, std::string(rom::name(*routine)), {r[0], r[1], r[2]});
  bool clocks = false;
  switch (*routine) {
    case rom::Routine::kConfigureSignal: clocks = registers_.configure_signal(r[0], r[1], r[2]); break;
    case rom::Routine::kSetDcoTarget: clocks = registers_.set_dco_target(r[0]); break;
    case rom::Routine::kPreludeCall: break;  // returns; the watchdog stays as SystemInit left it
  }
  if (clocks) clock_changed(block_cycle_);
}

void Simulator::on_breakpoint(std::uint32_t address) {
  if (skip_breakpoint_at_ && *skip_breakpoint_at_ == address) {
    skip_breakpoint_at_.reset();
    return;
  }
  if (!breakpoints_.count(address)) return;
  breakpoint_hit_ = true;
  engine_stopped_ = true;
  uc_emu_stop(uc_);
}

void Simulator::on_step(std::uint32_t) {
  if (step_seen_ < 0) return;
  if (++step_seen_ == 2) {
    step_done_ = true;
    engine_stopped_ = true;
    uc_emu_stop(uc_);
  }
}

// The block's instruction that made the access: the next listed access of that direction and
// size (accesses come in program order). Unlisted accesses keep the last position.
std::optional<std::uint32_t> Simulator::match_access(bool store, unsigned size) {
  const Block* b = current_;
  if (!b) return std::nullopt;
  const auto& ops = b->memory_ops;
  for (std::size_t i = op_cursor_; i < ops.size(); ++i) {
    if (ops[i].store == store && ops[i].size == size) {
      op_cursor_ = i + 1;
      return ops[i].instruction;
    }
  }
  if (op_cursor_ > 0) return ops[op_cursor_ - 1].instruction;
  return std::nullopt;
}

std::uint64_t Simulator::access_cycle(bool store, unsigned size) {
  const auto i = match_access(store, size);
  if (!current_) return cycle_;
  return block_cycle_ + (i ? current_->prefix[*i] : 0);
}

std::uint32_t Simulator::access_instruction(bool store, unsigned size) {
  const auto i = match_access(store, size);
  if (!current_) {
    std::uint32_t pc = 0;
    uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
    return pc;
  }
  return i ? current_->address[*i] : current_->start;
}

Simulator::Store Simulator::store_site(unsigned size) {
  const auto i = match_access(true, size);
  if (!current_) return {cycle_, instructions_, access_instruction(true, size)};
  if (!i) return {block_cycle_, instructions_, current_->start};
  return {block_cycle_ + current_->prefix[*i], instructions_ + *i + 1, current_->address[*i]};
}

void Simulator::port_write(std::uint32_t offset, unsigned size, std::uint32_t value) {
  const Store store = store_site(size);
  // The ports this store can reach: those of the pair(s) its bytes fall in.
  const int first_port = static_cast<int>(offset / Ports::kPairStride) * 2 + 1;
  const int last_port = std::min(static_cast<int>((offset + size - 1) / Ports::kPairStride) * 2 + 2, 10);
  std::array<std::uint8_t, 11> before{};
  for (int p = first_port; p <= last_port; ++p) before[p] = ports_.driven_levels(p);
  const std::uint32_t changed_ports = ports_.write(offset, size, value);
  if (!changed_ports) return;
  for (int p = first_port; p <= last_port; ++p)
    toggled_pins_[p] |= static_cast<std::uint8_t>(before[p] ^ ports_.driven_levels(p));
  for (int l = 0; l < chain::kLineCount; ++l) {
    const auto& pin = board_.lines[l];
    if (!pin || !(changed_ports & (1u << pin->port))) continue;
    const bool level = ports_.driven(pin->port, pin->pin);
    if (level == line_level_[l]) continue;
    line_level_[l] = level;
    const PinChange change{store.cycle, static_cast<chain::Line>(l), level, store.instructions, store.pc};
    link_cost_.on_pin_change(change);
    for (auto& listener : pin_listeners_) listener(change);
    chain_.set_line(change.line, level, store.cycle);
  }
}

void Simulator::system_write(std::uint32_t address, unsigned size, std::uint32_t value) {
  const std::uint64_t cycle = access_cycle(true, size);
  const auto result = registers_.write(address, size, value, cycle);
  if (result.fault) {
    std::uint32_t pc = current_ ? current_->start : 0;
    if (current_ && op_cursor_ > 0) pc = current_->address[current_->memory_ops[op_cursor_ - 1].instruction];
    set_fault(*result.fault, pc);
  }
  if (result.clocks_changed) clock_changed(cycle);
}

void Simulator::clock_changed(std::uint64_t cycle) {
  time_base_s_ = seconds_at(cycle);
  time_base_cycle_ = cycle;
  mclk_hz_ = registers_.frequency(clock_tree::Signal::kMclk);
  if (mclk_hz_ == 0) set_fault("MCLK has no running source (CTL1 " + hex(registers_.ctl1()) + ")", current_ ? current_->start : 0);
}

double Simulator::seconds_at(std::uint64_t cycle) const {
  if (mclk_hz_ == 0) return time_base_s_;
  return time_base_s_ + static_cast<double>(cycle - time_base_cycle_) / mclk_hz_;
}

void Simulator::on_frame(const chain::Frame& f) {
  FrameRecord r{frame_count_, f.cycle, seconds_at(f.cycle), f.kind, f.values, effect_};
  ++frame_count_;
  ++frame_kind_count_[f.kind == chain::FrameKind::kGrayscale ? 1 : 0];
  if (segment_open_) ++segments_.back().frames;
  for (auto& listener : frame_listeners_) listener(r);
  if (frame_limit_ && frame_count_ >= frame_limit_) stop_pending_ = true;
}

std::uint64_t Simulator::frames_of(chain::FrameKind kind) const {
  return frame_kind_count_[kind == chain::FrameKind::kGrayscale ? 1 : 0];
}

void Simulator::set_fault(std::string cause, std::uint32_t pc) {
  if (fault_) return;
  fault_ = Fault{std::move(cause), pc, image_.describe(pc)};
  request_stop();
}

// From callbacks inside a block: the next block hook stops the engine.
void Simulator::request_stop() { stop_pending_ = true; }

// From the block hook: the block at `address` does not run. The engine's PC can be stale after a
// stop in a block hook (chained blocks do not write it back), so the run sets it from here.
void Simulator::stop_here(std::uint32_t address) {
  stop_pending_ = true;
  engine_stopped_ = true;
  stop_pc_ = address;
  current_ = nullptr;
  uc_emu_stop(uc_);
}

std::uint64_t Simulator::limit_cycle(const Limits& limits) const {
  std::uint64_t c = kNoLimit;
  if (limits.cycles) c = std::min(c, *limits.cycles);
  if (limits.seconds && mclk_hz_ > 0) {
    const double left = *limits.seconds - seconds();
    const std::uint64_t more = left <= 0 ? 0 : static_cast<std::uint64_t>(left * mclk_hz_) + 1;
    c = std::min(c, cycle_ + more);
  }
  return c;
}

bool Simulator::limit_reached(const Limits& limits) const {
  return (limits.frames && frame_count_ >= *limits.frames) ||
         (limits.passes && first_loop_call_ && passes_completed() >= *limits.passes) ||
         (limits.cycles && cycle_ >= *limits.cycles) || (limits.seconds && seconds() >= *limits.seconds);
}

Stop Simulator::run_slice(std::uint64_t stop_cycle) {
  stop_pending_ = false;
  engine_stopped_ = false;
  breakpoint_hit_ = false;
  stop_cycle_ = stop_cycle;
  stop_pc_.reset();
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  const uc_err err = uc_emu_start(uc_, pc | 1u, kNeverReached, 0, 0);
  if (stop_pc_) uc_reg_write(uc_, UC_ARM_REG_PC, &*stop_pc_);
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  settle_on_return(pc);
  if (err != UC_ERR_OK && !fault_) {
    const char* what = err == UC_ERR_INSN_INVALID ? "undefined instruction" : uc_strerror(err);
    set_fault(what, pc);
  }
  if (fault_) return Stop::kFault;
  if (idle_) return Stop::kIdle;
  if (breakpoint_hit_) return Stop::kBreakpoint;
  if (step_done_) return Stop::kStep;
  if (!engine_stopped_ && options_.board_model) {
    // The engine returned by itself: WFI, and no interrupt is ever enabled.
    idle_ = true;
    idle_reason_ = "sleeps in WFI with no interrupt enabled at " + image_.describe(pc);
    return Stop::kIdle;
  }
  return Stop::kBound;
}

Stop Simulator::run(const Limits& limits, const std::function<bool()>& stop_requested,
                    std::uint64_t slice_cycles) {
  if (fault_) return Stop::kFault;
  if (idle_) return Stop::kIdle;
  frame_limit_ = limits.frames.value_or(0);
  pass_limit_ = first_loop_call_ ? limits.passes.value_or(0) : 0;
  for (;;) {
    if (limit_reached(limits)) return Stop::kBound;
    std::uint64_t stop = options_.board_model ? std::min(limit_cycle(limits), cycle_ + slice_cycles) : kNoLimit;
    {
      std::uint32_t pc = 0;
      uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
      if (breakpoints_.count(pc)) skip_breakpoint_at_ = pc;
    }
    const Stop s = run_slice(stop);
    skip_breakpoint_at_.reset();
    if (s != Stop::kBound) return s;
    if (!options_.board_model) return limit_reached(limits) ? Stop::kBound : Stop::kIdle;
    if (stop_requested && stop_requested()) return Stop::kInterrupted;
  }
}

Stop Simulator::step() {
  if (fault_) return Stop::kFault;
  if (idle_) return Stop::kIdle;
  uc_hook h;
  uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::step), this, 1, 0);
  step_seen_ = 0;
  step_done_ = false;
  std::uint32_t pc = 0;
  uc_reg_read(uc_, UC_ARM_REG_PC, &pc);
  if (breakpoints_.count(pc)) skip_breakpoint_at_ = pc;
  Stop s = run_slice(kNoLimit);
  skip_breakpoint_at_.reset();
  uc_hook_del(uc_, h);
  step_seen_ = -1;
  if (s == Stop::kStep) step_done_ = false;
  return s == Stop::kBound ? Stop::kStep : s;
}

std::uint32_t Simulator::read_register(int index) {
  static constexpr int kRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,
                                  UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7,  UC_ARM_REG_R8,  UC_ARM_REG_R9,
                                  UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                                  UC_ARM_REG_PC, UC_ARM_REG_XPSR};
  if (index < 0 || index > 16) return 0;
  std::uint32_t v = 0;
  uc_reg_read(uc_, kRegs[index], &v);
  return v;
}

void Simulator::write_register(int index, std::uint32_t value) {
  static constexpr int kRegs[] = {UC_ARM_REG_R0, UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,  UC_ARM_REG_R4,
                                  UC_ARM_REG_R5, UC_ARM_REG_R6, UC_ARM_REG_R7,  UC_ARM_REG_R8,  UC_ARM_REG_R9,
                                  UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                                  UC_ARM_REG_PC, UC_ARM_REG_XPSR};
  if (index < 0 || index > 16) return;
  if (index == 15) value &= ~1u;
  uc_reg_write(uc_, kRegs[index], &value);
}

bool Simulator::read_memory(std::uint32_t address, std::span<std::uint8_t> out) {
  return uc_mem_read(uc_, address, out.data(), out.size()) == UC_ERR_OK;
}

bool Simulator::write_memory(std::uint32_t address, std::span<const std::uint8_t> in) {
  return uc_mem_write(uc_, address, in.data(), in.size()) == UC_ERR_OK;
}

bool Simulator::add_breakpoint(std::uint32_t address) {
  address &= ~1u;
  if (breakpoints_.count(address)) return true;
  uc_hook h;
  if (uc_hook_add(uc_, &h, UC_HOOK_CODE, reinterpret_cast<void*>(&Hooks::breakpoint), this, address, address) !=
      UC_ERR_OK)
    return false;
  breakpoints_[address] = h;
  // Code that has already run is translated without the hook: drop it so the hook takes effect.
  uc_ctl_remove_cache(uc_, address, address + 4);
  return true;
}

bool Simulator::remove_breakpoint(std::uint32_t address) {
  address &= ~1u;
  auto it = breakpoints_.find(address);
  if (it == breakpoints_.end()) return false;
  uc_hook_del(uc_, it->second);
  breakpoints_.erase(it);
  return true;
}

std::string_view stop_name(Stop stop) {
  switch (stop) {
    case Stop::kBound: return "limit reached";
    case Stop::kIdle: return "idle";
    case Stop::kFault: return "fault";
    case Stop::kBreakpoint: return "breakpoint";
    case Stop::kStep: return "step";
    case Stop::kInterrupted: return "interrupted";
  }
  return "?";
}

}  // namespace sim
