#pragma once
// The emulated Cortex-M4 core: the only part of the simulator that talks to the emulation engine.
// It maps memory, installs the hooks and reports what happens through CpuEvents.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct uc_struct;
struct uc_context;

namespace sim {

enum class AccessFault { kReadUnmapped, kWriteUnmapped, kFetchUnmapped, kWriteProtected, kFetchProtected, kOther };

// Code hooks by purpose, so that one listener can tell them apart.
enum class CodeHook { kRom, kBreakpoint, kStep, kWatch, kTrace };

// Called from inside the engine while it runs (the two hooks of the hot path are HotHooks).
class CpuEvents {
 public:
  virtual void on_code(CodeHook hook, std::uint32_t address) = 0;
  virtual std::uint32_t on_mmio_read(std::uint32_t address, unsigned size) = 0;
  virtual void on_mmio_write(std::uint32_t address, unsigned size, std::uint32_t value) = 0;
  virtual void on_access_fault(AccessFault fault, std::uint32_t address, unsigned size) = 0;
  virtual void on_interrupt(std::uint32_t number) = 0;
  // A load or store that starts inside a range given to hook_memory (called before the store
  // changes memory, and before a trapped store reaches the hot hooks); `value`: what a store writes.
  virtual void on_watched_access(bool /*store*/, std::uint32_t /*address*/, unsigned /*size*/,
                                 std::uint64_t /*value*/) {}

 protected:
  ~CpuEvents() = default;
};

class Cpu {
 public:
  static constexpr int kPc = 15;
  static constexpr int kXpsr = 16;

  // The hooks that run on every block and on every store to a trapped page, bound to members of
  // their listener at compile time, so that the engine calls straight into them (no virtual call):
  // `OnBlock(address, size)` for each block a block hook covers, and `OnTrappedStore(address, size,
  // value)` for a store to a page mapped with map_store_trapped (the store itself is dropped).
  struct HotHooks {
    void* target;
    void* block_callback;  // the engine's callbacks, in its own shapes
    void* store_callback;

    template <auto OnBlock, auto OnTrappedStore, class Target>
    static HotHooks bind(Target& target) {
      return {&target, reinterpret_cast<void*>(&block_callback_of<OnBlock, Target>),
              reinterpret_cast<void*>(&store_callback_of<OnTrappedStore, Target>)};
    }
    // Another OnBlock of the same target, for use_block_callback().
    template <auto OnBlock, class Target>
    static void* block_callback_for() {
      return reinterpret_cast<void*>(&block_callback_of<OnBlock, Target>);
    }
  };

  // Throws std::runtime_error when the engine or the CPU model cannot be set up.
  Cpu(CpuEvents& events, const HotHooks& hot);
  ~Cpu();
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // The engine's page: mappings start and end on its boundaries (1 KiB or more).
  std::uint32_t page_size() const { return page_size_; }
  std::uint32_t page_start(std::uint32_t address) const { return address & ~(page_size_ - 1); }

  // Memory (page aligned). Throws std::runtime_error naming `what` on failure.
  void map_memory(std::uint32_t base, std::uint32_t size, bool writable, bool executable, const char* what);
  // Read-only memory over `buffer` (page aligned; it must outlive the core): loads run in generated
  // code and read the buffer; every store reaches the hot hooks' OnTrappedStore and is then dropped. Call before
  // hook_faults(), which would otherwise take the stores as faults.
  void map_store_trapped(std::uint32_t base, std::uint32_t size, std::uint8_t* buffer, const char* what);
  // Writable RAM (page aligned) whose stores trap into the core's own hook, which writes them into
  // a buffer the engine reads directly: on this engine a store to plain RAM runs its
  // code-invalidation path every time (hundreds of host instructions), a trapped store does not.
  // Code run from there stays exact: once read_code() has read code in an engine page, each store
  // into that page drops the translations it overwrites. Call before hook_faults(); at most one.
  void map_trapped_ram(std::uint32_t base, std::uint32_t size, const char* what);
  // Every access reaches on_mmio_read / on_mmio_write with its absolute address. The range need
  // not fill whole engine pages: the rest of its pages is mapped too, and an access there is
  // reported as one to unmapped memory (on_access_fault) and stops the engine.
  void map_mmio(std::uint32_t base, std::uint32_t size, const char* what);

  // Hooks: blocks starting in [begin, end] (begin > end: all) call the hot hooks' OnBlock; code hooks (returns a handle for
  // unhook), faulting accesses and exceptions.
  void hook_blocks(std::uint32_t begin, std::uint32_t end);
  // The blocks hook_blocks() covers call `callback` (HotHooks::block_callback_for) from now on, the
  // translated code dropped so that none keeps the callback it was translated with.
  void use_block_callback(void* callback);
  std::uint64_t hook_code(CodeHook kind, std::uint32_t begin, std::uint32_t end);
  // Loads and/or stores that start in [begin, end]; returns a handle for unhook, 0 on failure. While
  // any such hook exists every access of the core takes the engine's slow path.
  std::uint64_t hook_memory(bool loads, bool stores, std::uint32_t begin, std::uint32_t end);
  void unhook(std::uint64_t handle);
  void hook_faults();
  // Drops translated code of the range, so that a new hook takes effect there.
  void flush_code(std::uint32_t begin, std::uint32_t end);
  // Drops all translated code: memory hooks are compiled into the code that accesses memory.
  void flush_all_code();

  // Register numbers: 0-12 r0-r12, 13 sp, 14 lr, 15 pc, 16 xpsr.
  std::uint32_t reg(int index) const;
  void set_reg(int index, std::uint32_t value);
  // The condition flags N, Z, C, V (bits 31 to 28 of `nzcv`); the rest of xPSR stays.
  void set_flags(std::uint32_t nzcv);
  bool read(std::uint32_t address, std::span<std::uint8_t> out) const;
  // Reads code the engine translates (for decoding it): in trapped RAM, its engine pages then
  // drop their stale translations on each store.
  bool read_code(std::uint32_t address, std::span<std::uint8_t> out);
  bool write(std::uint32_t address, std::span<const std::uint8_t> in);

  // The registers (the engine's context) and the contents of the writable memory, between runs.
  // The engine's context holds pointers into the engine that made it, so a state restores only into
  // the core that saved it; restore() throws std::logic_error for any other.
  struct State {
    const Cpu* owner = nullptr;
    std::shared_ptr<uc_context> registers;       // only read once saved
    std::vector<std::vector<std::uint8_t>> ram;  // each writable region, in the order mapped
  };
  State save() const;
  void restore(const State& s);

  // Runs from `pc` until stop() or the engine returns by itself (WFI). Returns an empty string,
  // or what went wrong ("undefined instruction", the engine's own message).
  std::string run(std::uint32_t pc);
  void stop();

 private:
  // The engine's block and write-protection callbacks; the access type (an enumeration of the
  // engine's, int-sized) is not needed.
  template <auto OnBlock, class Target>
  static void block_callback_of(uc_struct*, std::uint64_t address, std::uint32_t size, void* target) {
    (static_cast<Target*>(target)->*OnBlock)(static_cast<std::uint32_t>(address), size);
  }
  template <auto OnTrappedStore, class Target>
  static bool store_callback_of(uc_struct*, int, std::uint64_t address, int size, std::int64_t value, void* target) {
    (static_cast<Target*>(target)->*OnTrappedStore)(static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
                                                    static_cast<std::uint32_t>(value));
    return true;  // handled: the engine goes on without the store
  }

  struct MmioRegion;
  struct TrappedRam;
  void unmapped_access(AccessFault fault, std::uint32_t address, unsigned size);

  uc_struct* uc_ = nullptr;
  std::uint32_t page_size_ = 0;
  CpuEvents& events_;
  HotHooks hot_;
  struct BlockHook {
    std::uint64_t handle = 0;  // 0: none
    void* callback = nullptr;
    std::uint32_t begin = 0, end = 0;
  };
  BlockHook block_hook_;
  std::vector<std::unique_ptr<MmioRegion>> mmio_regions_;
  struct Region {
    std::uint32_t base;
    std::uint32_t size;
  };
  std::vector<Region> ram_;
  std::vector<Region> code_;  // the executable mappings
  std::unique_ptr<TrappedRam> trapped_ram_;
};

}  // namespace sim
