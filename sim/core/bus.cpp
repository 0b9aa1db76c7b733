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

}  // namespace

Bus::Bus(Ports& ports, std::span<Peripheral* const> pages) : port_page_(std::make_unique<PortPage>(ports)) {
  pages_.push_back(port_page_.get());
  pages_.insert(pages_.end(), pages.begin(), pages.end());
}

void Bus::map(Cpu& cpu) {
  for (Peripheral* p : pages_) {
    if (std::uint8_t* image = p->image()) cpu.map_store_trapped(p->base(), p->size(), image, p->name());
    else cpu.map_mmio(p->base(), p->size(), p->name());
  }
}

Peripheral* Bus::at(std::uint32_t address) const {
  for (Peripheral* p : pages_)
    if (address - p->base() < p->size()) return p;
  return nullptr;
}

}  // namespace sim
