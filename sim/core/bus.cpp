#include "sim/bus.h"

#include <cstring>
#include <new>
#include <stdexcept>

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
  void place_image(std::uint8_t* at) override { ports_.place_page(at); }

 private:
  Ports& ports_;
};

}  // namespace

void Bus::ImageDeleter::operator()(std::uint8_t* p) const {
  ::operator delete[](p, std::align_val_t{kImageAlign});
}

Bus::Bus(Ports& ports, std::span<Peripheral* const> pages) : port_page_(std::make_unique<PortPage>(ports)) {
  pages_.push_back(port_page_.get());
  pages_.insert(pages_.end(), pages.begin(), pages.end());
}

// A page with an image takes its whole engine page as trapped memory over one buffer; the pages
// sharing that engine page are served from the buffer too (their loads read a copy of their
// registers, their stores reach them through the trap), so the engine page must be covered by
// pages entirely, or a stray load there would read the copy instead of faulting. The other pages
// are MMIO.
void Bus::map(Cpu& cpu) {
  for (Peripheral* p : pages_) {
    if (!p->image()) continue;
    TrappedPage t{cpu.page_start(p->base()), 0, {}, {}};
    t.size = cpu.page_start(p->base() + p->size() - 1) + cpu.page_size() - t.start;
    if (t.size > kImageAlign) throw std::logic_error("engine page wider than a host page");
    t.bytes.reset(
        static_cast<std::uint8_t*>(::operator new[](t.size, std::align_val_t{kImageAlign})));
    std::memset(t.bytes.get(), 0, t.size);
    std::uint32_t covered = 0;
    for (Peripheral* q : pages_) {
      if (q->base() < t.start || q->base() - t.start >= t.size) continue;
      std::uint8_t* at = t.bytes.get() + (q->base() - t.start);
      if (q->image()) q->place_image(at);
      t.shared.push_back(q);
      covered += q->size();
    }
    if (covered != t.size)
      throw std::logic_error(std::string("engine page of ") + p->name() + " not fully modelled");
    cpu.map_store_trapped(t.start, t.size, t.bytes.get(), p->name());
    trapped_.push_back(std::move(t));
    for (Peripheral* q : trapped_.back().shared)
      if (!q->image()) refresh(q->base());
  }
  for (Peripheral* p : pages_)
    if (!p->image() && !trapped(p->base())) cpu.map_mmio(p->base(), p->size(), p->name());
}

const Bus::TrappedPage* Bus::trapped(std::uint32_t address) const {
  for (const TrappedPage& t : trapped_)
    if (address - t.start < t.size) return &t;
  return nullptr;
}

void Bus::refresh(std::uint32_t address) {
  const TrappedPage* t = trapped(address);
  Peripheral* p = at(address);
  if (!t || !p || p->image()) return;
  std::uint8_t* copy = t->bytes.get() + (p->base() - t->start);
  for (std::uint32_t offset = 0; offset < p->size(); offset += 4) {
    const std::uint32_t word = p->peek_word(offset);
    for (unsigned i = 0; i < 4; ++i) copy[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

Peripheral* Bus::at(std::uint32_t address) const {
  for (Peripheral* p : pages_)
    if (address - p->base() < p->size()) return p;
  return nullptr;
}

}  // namespace sim
