#include "sim/bus.h"

#include "sim/memory_map.h"

namespace sim {
namespace {

namespace mm = memory_map;

// The port pairs: a read-only register image, stores applied by the port model.
class PortPage final : public Peripheral {
 public:
  explicit PortPage(Ports& ports) : Peripheral("ports", mm::kPortPage, mm::kPageSize), ports_(ports) {}
  std::uint32_t read(std::uint32_t offset, unsigned size, std::uint64_t) override {
    return ports_.read(offset, size);
  }
  StoreEffect write(std::uint32_t offset, unsigned size, std::uint32_t value, std::uint64_t) override {
    return {ports_.write(offset, size, value), false, std::nullopt};
  }
  std::uint8_t* image() override { return ports_.page(); }

 private:
  Ports& ports_;
};

// A page of the system registers (watchdog, clock system, flash control, system control block,
// system control): every access goes to their model, which logs it.
class SystemPage final : public Peripheral {
 public:
  SystemPage(const char* name, std::uint32_t base, SystemRegisters& registers)
      : Peripheral(name, base, mm::kPageSize), registers_(registers) {}
  std::uint32_t read(std::uint32_t offset, unsigned size, std::uint64_t cycle) override {
    return registers_.read(base() + offset, size, cycle);
  }
  StoreEffect write(std::uint32_t offset, unsigned size, std::uint32_t value, std::uint64_t cycle) override {
    auto result = registers_.write(base() + offset, size, value, cycle);
    return {0, result.clocks_changed, std::move(result.fault)};
  }

 private:
  SystemRegisters& registers_;
};

}  // namespace

Bus::Bus(Ports& ports, SystemRegisters& registers) {
  pages_.push_back(std::make_unique<PortPage>(ports));
  pages_.push_back(std::make_unique<SystemPage>("watchdog", mm::kWatchdogPage, registers));
  pages_.push_back(std::make_unique<SystemPage>("clock system", mm::kClockSystemPage, registers));
  pages_.push_back(std::make_unique<SystemPage>("flash control", mm::kFlashControlPage, registers));
  pages_.push_back(std::make_unique<SystemPage>("SCB", mm::kScbPage, registers));
  pages_.push_back(std::make_unique<SystemPage>("SYSCTL", mm::kSysctlPage, registers));
}

void Bus::map(Cpu& cpu) {
  for (const auto& p : pages_) {
    if (std::uint8_t* image = p->image()) cpu.map_store_trapped(p->base(), p->size(), image, p->name());
    else cpu.map_mmio(p->base(), p->size(), p->name());
  }
}

Peripheral* Bus::at(std::uint32_t address) const {
  for (const auto& p : pages_)
    if (address - p->base() < p->size()) return p.get();
  return nullptr;
}

}  // namespace sim
