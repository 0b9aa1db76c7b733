/*
 * Wraps one Unicorn engine, set up as a Cortex-M4, and turns its C callbacks into calls on
 * CpuEvents. Memory is mapped and hooks are added first; run() then executes, and the callbacks
 * arrive from inside it. The engine keeps raw pointers to the events object and the MMIO regions,
 * so these must live as long as it runs. Failed mappings throw, while reads, writes and code hooks
 * report failure in their result. Saved states hold the registers and the RAM listed in ram_.
 */
#include "sim/cpu.h"

#include <unicorn/unicorn.h>

#include <stdexcept>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kNeverReached = 0xFFFF'FFFE;  // `until`: execute-never space

// The position in this table is the register index that reg() and set_reg() take, so the order
// must match the numbering up to kXpsr.
constexpr int kRegisters[] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
                              UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
                              UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                              UC_ARM_REG_PC,  UC_ARM_REG_XPSR};

void check(uc_err e, const std::string& what) {
  if (e != UC_ERR_OK) throw std::runtime_error("engine: cannot map " + what + ": " + uc_strerror(e));
}

// The cast is unchecked: hooks that use this must be added with a CpuEvents pointer as their user
// data.
CpuEvents& events(void* user) { return *static_cast<CpuEvents*>(user); }

void on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* user) {
  events(user).on_block(static_cast<std::uint32_t>(address), size);
}

// The kind is a template argument because the callback's one user pointer already carries the
// events object. Each kind thus has its own function address.
template <CodeHook kKind>
void on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  events(user).on_code(kKind, static_cast<std::uint32_t>(address));
}

bool on_trapped_store(uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* user) {
  events(user).on_trapped_store(static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
                                static_cast<std::uint32_t>(value));
  return true;  // handled: the engine goes on without the store
}

bool on_invalid(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user) {
  AccessFault f = AccessFault::kOther;
  switch (type) {
    case UC_MEM_READ_UNMAPPED: f = AccessFault::kReadUnmapped; break;
    case UC_MEM_WRITE_UNMAPPED: f = AccessFault::kWriteUnmapped; break;
    case UC_MEM_FETCH_UNMAPPED: f = AccessFault::kFetchUnmapped; break;
    case UC_MEM_WRITE_PROT: f = AccessFault::kWriteProtected; break;
    case UC_MEM_FETCH_PROT: f = AccessFault::kFetchProtected; break;
    // Access types without a case are still reported, as kOther.
    default: break;
  }
  events(user).on_access_fault(f, static_cast<std::uint32_t>(address), static_cast<unsigned>(size));
  // False tells the engine that the fault was not resolved, so it ends the run with an error.
  return false;
}

void on_interrupt(uc_engine*, std::uint32_t number, void* user) { events(user).on_interrupt(number); }

}  // namespace

// An MMIO region's callbacks get the offset into the region: each region gets its base with it.
struct Cpu::MmioRegion {
  CpuEvents* events;
  std::uint32_t base;

  static std::uint64_t read(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
    const auto* r = static_cast<MmioRegion*>(user);
    // With base 0x4002'0000, offset 0x14 is reported as address 0x4002'0014.
    return r->events->on_mmio_read(r->base + static_cast<std::uint32_t>(offset), size);
  }
  static void write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
    const auto* r = static_cast<MmioRegion*>(user);
    r->events->on_mmio_write(r->base + static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value));
  }
};

Cpu::Cpu(CpuEvents& events) : events_(events) {
  uc_err err = uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_);
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("engine: ") + uc_strerror(err));
  // Must come before anything else touches the engine (the M-class mode alone selects an M33).
  err = uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4);
  if (err != UC_ERR_OK) {
    // The destructor does not run for an object whose constructor throws, so the engine must be
    // closed here.
    uc_close(uc_);
    throw std::runtime_error(std::string("engine: cannot select the Cortex-M4: ") + uc_strerror(err));
  }
}

Cpu::~Cpu() { uc_close(uc_); }

void Cpu::map_memory(std::uint32_t base, std::uint32_t size, bool writable, bool executable, const char* what) {
  std::uint32_t prot = UC_PROT_READ;
  if (writable) prot |= UC_PROT_WRITE;
  if (executable) prot |= UC_PROT_EXEC;
  check(uc_mem_map(uc_, base, size, prot), what);
  // Only writable regions can change while code runs, so only these are recorded for save() and
  // restore().
  if (writable) ram_.push_back({base, size});
}

// The engine reads straight from the caller's buffer, which must outlive the mapping. Stores reach
// only the event handler, so a later load sees a new value only once something has put it in the
// buffer. The region is not entered in ram_, so a saved state does not include it.
void Cpu::map_store_trapped(std::uint32_t base, std::uint32_t size, std::uint8_t* buffer, const char* what) {
  // Mapped writable first, then protected: mapped read-only from the start, stores still take the
  // engine's slow RAM path after the hook.
  check(uc_mem_map_ptr(uc_, base, size, UC_PROT_READ | UC_PROT_WRITE, buffer), what);
  check(uc_mem_protect(uc_, base, size, UC_PROT_READ), what);
  uc_hook h;
  // Hook ranges include their end, hence the - 1: base 0x1000 and size 0x1000 cover 0x1000 to
  // 0x1FFF.
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(&on_trapped_store), &events_, base,
                    base + size - 1),
        what);
}

void Cpu::map_mmio(std::uint32_t base, std::uint32_t size, const char* what) {
  // Each region is allocated on its own because the engine keeps its address; elements stored
  // directly in the vector would move as it grows.
  mmio_regions_.push_back(std::make_unique<MmioRegion>(MmioRegion{&events_, base}));
  MmioRegion* region = mmio_regions_.back().get();
  check(uc_mmio_map(uc_, base, size, &MmioRegion::read, region, &MmioRegion::write, region), what);
}

void Cpu::hook_blocks(std::uint32_t begin, std::uint32_t end) {
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, reinterpret_cast<void*>(&on_block), &events_, begin, end), "block hook");
}

std::uint64_t Cpu::hook_code(CodeHook kind, std::uint32_t begin, std::uint32_t end) {
  void* fn = nullptr;
  switch (kind) {
    case CodeHook::kRom: fn = reinterpret_cast<void*>(&on_code<CodeHook::kRom>); break;
    case CodeHook::kBreakpoint: fn = reinterpret_cast<void*>(&on_code<CodeHook::kBreakpoint>); break;
    case CodeHook::kStep: fn = reinterpret_cast<void*>(&on_code<CodeHook::kStep>); break;
  }
  uc_hook h = 0;
  // A refused hook is told by the handle 0 instead of an exception, so the caller can carry on
  // without it.
  if (uc_hook_add(uc_, &h, UC_HOOK_CODE, fn, &events_, begin, end) != UC_ERR_OK) return 0;
  return h;
}

void Cpu::unhook(std::uint64_t handle) { uc_hook_del(uc_, handle); }

void Cpu::hook_faults() {
  uc_hook h;
  // A begin above the end, as in 1 and 0, makes a hook cover all addresses.
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&on_invalid), &events_, 1, 0),
        "fault hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), &events_, 1, 0),
        "exception hook");
}

void Cpu::flush_code(std::uint32_t begin, std::uint32_t end) { uc_ctl_remove_cache(uc_, begin, end); }

std::uint32_t Cpu::reg(int index) const {
  std::uint32_t v = 0;
  // An index outside the table reads as 0.
  if (index >= 0 && index <= kXpsr) uc_reg_read(uc_, kRegisters[index], &v);
  return v;
}

void Cpu::set_reg(int index, std::uint32_t value) {
  if (index >= 0 && index <= kXpsr) uc_reg_write(uc_, kRegisters[index], &value);
}

void Cpu::set_flags(std::uint32_t nzcv) {
  // N, Z, C and V are the top four bits; the rest is dropped, so 0x6100'0000 sets the flags from
  // 0x6000'0000.
  const std::uint32_t v = nzcv & 0xF000'0000u;
  uc_reg_write(uc_, UC_ARM_REG_APSR_NZCV, &v);
}

bool Cpu::read(std::uint32_t address, std::span<std::uint8_t> out) const {
  return uc_mem_read(uc_, address, out.data(), out.size()) == UC_ERR_OK;
}

bool Cpu::write(std::uint32_t address, std::span<const std::uint8_t> in) {
  return uc_mem_write(uc_, address, in.data(), in.size()) == UC_ERR_OK;
}

std::string Cpu::run(std::uint32_t pc) {
  // Bit 0 selects Thumb state, so 0x200 is started as 0x201. The two zeros mean no time limit and
  // no instruction limit.
  const uc_err err = uc_emu_start(uc_, pc | 1u, kNeverReached, 0, 0);
  // An empty text means that the run ended without an engine error, as it does after stop().
  if (err == UC_ERR_OK) return {};
  return err == UC_ERR_INSN_INVALID ? "undefined instruction" : uc_strerror(err);
}

void Cpu::stop() { uc_emu_stop(uc_); }

Cpu::State Cpu::save() const {
  uc_context* context = nullptr;
  check(uc_context_alloc(uc_, &context), "register save");
  // The context gets its owner before the next check, which may throw, so it is freed in that case
  // too. Copies of a State share this one register context.
  State s{this, std::shared_ptr<uc_context>(context, &uc_context_free), {}};
  check(uc_context_save(uc_, context), "register save");
  s.ram.reserve(ram_.size());
  // The copies follow the order of ram_, since restore() pairs them with regions by position
  // alone.
  for (const Region& r : ram_) {
    std::vector<std::uint8_t> bytes(r.size);
    check(uc_mem_read(uc_, r.base, bytes.data(), bytes.size()), "memory save");
    s.ram.push_back(std::move(bytes));
  }
  return s;
}

void Cpu::restore(const State& s) {
  if (s.owner != this)
    throw std::logic_error("a saved core state restores only into the core that saved it");
  check(uc_context_restore(uc_, s.registers.get()), "register restore");
  // Regions mapped after the state was saved have no copy in it and keep their contents.
  for (std::size_t i = 0; i < ram_.size() && i < s.ram.size(); ++i) {
    check(uc_mem_write(uc_, ram_[i].base, s.ram[i].data(), s.ram[i].size()), "memory restore");
    // Code translated from the memory as it was is stale.
    uc_ctl_remove_cache(uc_, ram_[i].base, ram_[i].base + ram_[i].size);
  }
}

}  // namespace sim
