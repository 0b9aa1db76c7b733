#include "sim/engine/cpu.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace sim {
namespace {

constexpr std::uint32_t kNeverReached = 0xFFFF'FFFE;  // `until`: execute-never space

constexpr int kRegisters[] = {UC_ARM_REG_R0,  UC_ARM_REG_R1,  UC_ARM_REG_R2,  UC_ARM_REG_R3, UC_ARM_REG_R4,
                              UC_ARM_REG_R5,  UC_ARM_REG_R6,  UC_ARM_REG_R7,  UC_ARM_REG_R8, UC_ARM_REG_R9,
                              UC_ARM_REG_R10, UC_ARM_REG_R11, UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,
                              UC_ARM_REG_PC,  UC_ARM_REG_XPSR};

void check(uc_err e, const std::string& what) {
  if (e != UC_ERR_OK) throw std::runtime_error("engine: cannot map " + what + ": " + uc_strerror(e));
}

CpuEvents& events(void* user) { return *static_cast<CpuEvents*>(user); }

template <CodeHook kKind>
void on_code(uc_engine*, std::uint64_t address, std::uint32_t, void* user) {
  events(user).on_code(kKind, static_cast<std::uint32_t>(address));
}

// The hot hooks' store callback takes the access type as an int.
static_assert(sizeof(uc_mem_type) == sizeof(int));

bool on_invalid(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user) {
  AccessFault f = AccessFault::kOther;
  switch (type) {
    case UC_MEM_READ_UNMAPPED: f = AccessFault::kReadUnmapped; break;
    case UC_MEM_WRITE_UNMAPPED: f = AccessFault::kWriteUnmapped; break;
    case UC_MEM_FETCH_UNMAPPED: f = AccessFault::kFetchUnmapped; break;
    case UC_MEM_WRITE_PROT: f = AccessFault::kWriteProtected; break;
    case UC_MEM_FETCH_PROT: f = AccessFault::kFetchProtected; break;
    default: break;
  }
  events(user).on_access_fault(f, static_cast<std::uint32_t>(address), static_cast<unsigned>(size));
  return false;
}

void on_interrupt(uc_engine*, std::uint32_t number, void* user) { events(user).on_interrupt(number); }

void on_watched(uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* user) {
  events(user).on_watched_access(type == UC_MEM_WRITE, static_cast<std::uint32_t>(address),
                                 static_cast<unsigned>(size), static_cast<std::uint64_t>(value));
}

}  // namespace

// An MMIO region's callbacks get the offset into the region: each region gets its start with it.
// The region spans whole engine pages; accesses outside the page it models fault as unmapped
// memory would, and stop the engine.
struct Cpu::MmioRegion {
  Cpu* cpu;
  std::uint32_t start;  // of the engine pages mapped
  std::uint32_t end;
  std::uint32_t base;  // of the page modelled
  std::uint32_t size;

  bool models(std::uint32_t address) const { return address - base < size; }

  static std::uint64_t read(uc_engine*, std::uint64_t offset, unsigned size, void* user) {
    const auto* r = static_cast<MmioRegion*>(user);
    const std::uint32_t address = r->start + static_cast<std::uint32_t>(offset);
    if (!r->models(address)) [[unlikely]] {
      r->cpu->unmapped_access(AccessFault::kReadUnmapped, address, size);
      return 0;
    }
    return r->cpu->events_.on_mmio_read(address, size);
  }
  static void write(uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user) {
    const auto* r = static_cast<MmioRegion*>(user);
    const std::uint32_t address = r->start + static_cast<std::uint32_t>(offset);
    if (!r->models(address)) [[unlikely]] {
      r->cpu->unmapped_access(AccessFault::kWriteUnmapped, address, size);
      return;
    }
    r->cpu->events_.on_mmio_write(address, size, static_cast<std::uint32_t>(value));
  }
};

// RAM whose stores the engine hands to store(), which writes them into the buffer it reads from.
// The host is little-endian, as the core's memory is.
struct Cpu::TrappedRam {
  static constexpr std::size_t kAlign = 4096;
  struct Deleter {
    void operator()(std::uint8_t* p) const { ::operator delete[](p, std::align_val_t{kAlign}); }
  };

  std::uint32_t base;
  std::uint32_t size;
  unsigned page_shift;
  std::unique_ptr<std::uint8_t[], Deleter> bytes;
  std::uint64_t code_pages = 0;  // bit n: code was read in engine page n of the region

  // The region's engine pages that [address, address + size) touches, as bits.
  std::uint64_t pages(std::uint32_t address, std::uint32_t length) const {
    const unsigned first = (address - base) >> page_shift;
    const unsigned last = (address - base + length - 1) >> page_shift;
    return ((std::uint64_t{2} << last) - 1) & ~((std::uint64_t{1} << first) - 1);
  }
  static bool store(uc_engine* engine, uc_mem_type, std::uint64_t address, int size, std::int64_t value,
                    void* user) {
    auto& r = *static_cast<TrappedRam*>(user);
    const auto offset = static_cast<std::uint32_t>(address) - r.base;
    const auto length = std::min(static_cast<std::uint32_t>(size), r.size - offset);
    std::memcpy(r.bytes.get() + offset, &value, length);
    if ((r.code_pages & r.pages(static_cast<std::uint32_t>(address), length)) != 0) [[unlikely]]
      uc_ctl_remove_cache(engine, address, address + length);
    return true;  // written: the engine goes on without its own store
  }
};
static_assert(std::endian::native == std::endian::little);

namespace {

// The engine reserves its translator buffer, 1 GiB of address space, when it opens, and ends the
// process when it cannot (this engine version takes no other size). Reserved here first, with what
// the engine maps beside it, a limit that leaves too little (ulimit -v) is an error to tell.
void check_address_space() {
  constexpr std::size_t kTranslatorBytes = std::size_t{1} << 30;
  constexpr std::size_t kBeside = std::size_t{16} << 20;
  void* probe = ::mmap(nullptr, kTranslatorBytes + kBeside, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe != MAP_FAILED) {
    ::munmap(probe, kTranslatorBytes + kBeside);
    return;
  }
  struct rlimit limit {};
  std::string told;
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    told = " under the address-space limit of " + std::to_string(limit.rlim_cur >> 20) +
           " MiB (ulimit -v)";
  throw std::runtime_error("the engine cannot reserve the 1 GiB of address space its translator "
                           "needs" + told);
}

}  // namespace

Cpu::Cpu(CpuEvents& events, const HotHooks& hot) : events_(events), hot_(hot) {
  check_address_space();
  uc_err err = uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc_);
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("engine: ") + uc_strerror(err));
  // Must come before anything else touches the engine (the M-class mode alone selects an M33).
  err = uc_ctl_set_cpu_model(uc_, UC_CPU_ARM_CORTEX_M4);
  if (err != UC_ERR_OK) {
    uc_close(uc_);
    throw std::runtime_error(std::string("engine: cannot select the Cortex-M4: ") + uc_strerror(err));
  }
  // The engine chains jumps between translated blocks only within one of its pages, so wider pages
  // save block lookups (the firmware's calls into its pin operations cross 1 KiB boundaries). The
  // engine build in use doubles the size asked for: ask for 1 KiB and read back what it took, which
  // the mappings then follow whatever it is.
  if (uc_ctl_set_page_size(uc_, 1024) != UC_ERR_OK ||
      uc_ctl_get_page_size(uc_, &page_size_) != UC_ERR_OK) {
    uc_close(uc_);
    throw std::runtime_error("engine: cannot set its page size");
  }
}

Cpu::~Cpu() { uc_close(uc_); }

void Cpu::map_trapped_ram(std::uint32_t base, std::uint32_t size, const char* what) {
  if (trapped_ram_) throw std::logic_error("one trapped RAM region only");
  const unsigned page_shift = static_cast<unsigned>(std::countr_zero(page_size_));
  if ((size >> page_shift) > 64) throw std::logic_error("trapped RAM wider than 64 engine pages");
  auto r = std::make_unique<TrappedRam>(TrappedRam{
      base, size, page_shift,
      std::unique_ptr<std::uint8_t[], TrappedRam::Deleter>(
          static_cast<std::uint8_t*>(::operator new[](size, std::align_val_t{TrappedRam::kAlign})))});
  std::memset(r->bytes.get(), 0, size);
  // As map_store_trapped: mapped writable first, then protected.
  check(uc_mem_map_ptr(uc_, base, size, UC_PROT_ALL, r->bytes.get()), what);
  check(uc_mem_protect(uc_, base, size, UC_PROT_READ | UC_PROT_EXEC), what);
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT, reinterpret_cast<void*>(&TrappedRam::store), r.get(), base,
                    base + size - 1),
        what);
  ram_.push_back({base, size});
  code_.push_back({base, size});
  trapped_ram_ = std::move(r);
}

void Cpu::map_memory(std::uint32_t base, std::uint32_t size, bool writable, bool executable, const char* what) {
  std::uint32_t prot = UC_PROT_READ;
  if (writable) prot |= UC_PROT_WRITE;
  if (executable) prot |= UC_PROT_EXEC;
  check(uc_mem_map(uc_, base, size, prot), what);
  if (writable) ram_.push_back({base, size});
  if (executable) code_.push_back({base, size});
}

void Cpu::map_store_trapped(std::uint32_t base, std::uint32_t size, std::uint8_t* buffer, const char* what) {
  // Mapped writable first, then protected: mapped read-only from the start, stores still take the
  // engine's slow RAM path after the hook.
  check(uc_mem_map_ptr(uc_, base, size, UC_PROT_READ | UC_PROT_WRITE, buffer), what);
  check(uc_mem_protect(uc_, base, size, UC_PROT_READ), what);
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_WRITE_PROT, hot_.store_callback, hot_.target, base,
                    base + size - 1),
        what);
}

void Cpu::map_mmio(std::uint32_t base, std::uint32_t size, const char* what) {
  const std::uint32_t start = page_start(base);
  const std::uint32_t end = page_start(base + size - 1) + page_size_;
  mmio_regions_.push_back(std::make_unique<MmioRegion>(MmioRegion{this, start, end, base, size}));
  MmioRegion* region = mmio_regions_.back().get();
  check(uc_mmio_map(uc_, start, end - start, &MmioRegion::read, region, &MmioRegion::write, region),
        what);
}

void Cpu::unmapped_access(AccessFault fault, std::uint32_t address, unsigned size) {
  events_.on_access_fault(fault, address, size);
  uc_emu_stop(uc_);
}

void Cpu::hook_blocks(std::uint32_t begin, std::uint32_t end) {
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, hot_.block_callback, hot_.target, begin, end), "block hook");
  block_hook_ = {h, hot_.block_callback, begin, end};
}

void Cpu::use_block_callback(void* callback) {
  if (block_hook_.handle == 0 || callback == block_hook_.callback) return;
  check(uc_hook_del(uc_, block_hook_.handle), "block hook");
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_BLOCK, callback, hot_.target, block_hook_.begin, block_hook_.end),
        "block hook");
  block_hook_.handle = h;
  block_hook_.callback = callback;
  flush_all_code();
}

std::uint64_t Cpu::hook_code(CodeHook kind, std::uint32_t begin, std::uint32_t end) {
  void* fn = nullptr;
  switch (kind) {
    case CodeHook::kRom: fn = reinterpret_cast<void*>(&on_code<CodeHook::kRom>); break;
    case CodeHook::kBreakpoint: fn = reinterpret_cast<void*>(&on_code<CodeHook::kBreakpoint>); break;
    case CodeHook::kStep: fn = reinterpret_cast<void*>(&on_code<CodeHook::kStep>); break;
    case CodeHook::kWatch: fn = reinterpret_cast<void*>(&on_code<CodeHook::kWatch>); break;
    case CodeHook::kTrace: fn = reinterpret_cast<void*>(&on_code<CodeHook::kTrace>); break;
  }
  uc_hook h = 0;
  if (uc_hook_add(uc_, &h, UC_HOOK_CODE, fn, &events_, begin, end) != UC_ERR_OK) return 0;
  return h;
}

std::uint64_t Cpu::hook_memory(bool loads, bool stores, std::uint32_t begin, std::uint32_t end) {
  const int types = (loads ? UC_HOOK_MEM_READ : 0) | (stores ? UC_HOOK_MEM_WRITE : 0);
  uc_hook h = 0;
  if (types == 0 ||
      uc_hook_add(uc_, &h, types, reinterpret_cast<void*>(&on_watched), &events_, begin, end) != UC_ERR_OK)
    return 0;
  return h;
}

void Cpu::unhook(std::uint64_t handle) { uc_hook_del(uc_, handle); }

void Cpu::hook_faults() {
  uc_hook h;
  check(uc_hook_add(uc_, &h, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&on_invalid), &events_, 1, 0),
        "fault hook");
  check(uc_hook_add(uc_, &h, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), &events_, 1, 0),
        "exception hook");
}

void Cpu::flush_code(std::uint32_t begin, std::uint32_t end) { uc_ctl_remove_cache(uc_, begin, end); }

// Region by region rather than the engine's whole flush: that one leaves memory behind each time
// (measured: about 10 MB a flush, up to the size of its code buffer).
void Cpu::flush_all_code() {
  for (const Region& r : code_) uc_ctl_remove_cache(uc_, r.base, std::uint64_t{r.base} + r.size);
}

std::uint32_t Cpu::reg(int index) const {
  std::uint32_t v = 0;
  if (index >= 0 && index <= kXpsr) uc_reg_read(uc_, kRegisters[index], &v);
  return v;
}

void Cpu::set_reg(int index, std::uint32_t value) {
  if (index >= 0 && index <= kXpsr) uc_reg_write(uc_, kRegisters[index], &value);
}

void Cpu::set_flags(std::uint32_t nzcv) {
  const std::uint32_t v = nzcv & 0xF000'0000u;
  uc_reg_write(uc_, UC_ARM_REG_APSR_NZCV, &v);
}

bool Cpu::read(std::uint32_t address, std::span<std::uint8_t> out) const {
  return uc_mem_read(uc_, address, out.data(), out.size()) == UC_ERR_OK;
}

bool Cpu::read_code(std::uint32_t address, std::span<std::uint8_t> out) {
  TrappedRam* r = trapped_ram_.get();
  if (r && !out.empty() && address - r->base < r->size && r->size - (address - r->base) >= out.size())
    r->code_pages |= r->pages(address, static_cast<std::uint32_t>(out.size()));
  return read(address, out);
}

bool Cpu::write(std::uint32_t address, std::span<const std::uint8_t> in) {
  return uc_mem_write(uc_, address, in.data(), in.size()) == UC_ERR_OK;
}

std::string Cpu::run(std::uint32_t pc) {
  const uc_err err = uc_emu_start(uc_, pc | 1u, kNeverReached, 0, 0);
  if (err == UC_ERR_OK) return {};
  return err == UC_ERR_INSN_INVALID ? "undefined instruction" : uc_strerror(err);
}

void Cpu::stop() { uc_emu_stop(uc_); }

Cpu::State Cpu::save() const {
  uc_context* context = nullptr;
  check(uc_context_alloc(uc_, &context), "register save");
  State s{this, std::shared_ptr<uc_context>(context, &uc_context_free), {}};
  check(uc_context_save(uc_, context), "register save");
  s.ram.reserve(ram_.size());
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
  for (std::size_t i = 0; i < ram_.size() && i < s.ram.size(); ++i) {
    check(uc_mem_write(uc_, ram_[i].base, s.ram[i].data(), s.ram[i].size()), "memory restore");
    // Code translated from the memory as it was is stale.
    uc_ctl_remove_cache(uc_, ram_[i].base, ram_[i].base + ram_[i].size);
  }
}

}  // namespace sim
