/*
 * Connects the peripheral pages to the CPU engine and answers side reads of them. Pages that share
 * an engine page with the ports live in one host buffer: the ports work directly in their part of
 * it, while the other pages have copies there that must be refreshed when their registers change.
 * Pages outside that buffer are mapped as MMIO. map() has to run before the copies exist; until
 * then refresh() does nothing and peek() asks the peripherals.
 */
#include "sim/machine/bus.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "sim/machine/memory_map.h"

namespace sim {

namespace mm = memory_map;

void Bus::ImageDeleter::operator()(std::uint8_t* p) const {
  ::operator delete[](p, std::align_val_t{kImageAlign});
}

Bus::Bus(Ports& ports, std::span<Peripheral* const> pages)
    : ports_(ports), pages_(pages.begin(), pages.end()) {}

// The pages sharing the port page's engine page must cover the rest of it, or a stray load there
// would read the copy instead of faulting.
void Bus::map(Cpu& cpu) {
  image_start_ = cpu.page_start(mm::kPortPage);
  // The end is the end of the engine page holding the port page's last byte, so the size is a
  // whole number of engine pages.
  image_size_ = cpu.page_start(mm::kPortPage + mm::kPageSize - 1) + cpu.page_size() - image_start_;
  if (image_size_ > kImageAlign) throw std::logic_error("engine page wider than a host page");
  image_.reset(
      static_cast<std::uint8_t*>(::operator new[](image_size_, std::align_val_t{kImageAlign})));
  std::memset(image_.get(), 0, image_size_);
  ports_.place_page(image_.get() + (mm::kPortPage - image_start_));
  // The count starts with the port page itself; each page inside the image then adds its size.
  std::uint32_t covered = mm::kPageSize;
  for (Peripheral* p : pages_)
    if (p->base() - image_start_ < image_size_) covered += p->size();
  refresh_copies();
  if (covered != image_size_)
    throw std::logic_error("the port page's engine page is not fully modelled");
  cpu.map_store_trapped(image_start_, image_size_, image_.get(), "ports");
  for (Peripheral* p : pages_)
    if (p->base() - image_start_ >= image_size_) cpu.map_mmio(p->base(), p->size(), p->name());
}

Peripheral* Bus::at(std::uint32_t address) const {
  // The subtraction is unsigned: an address below the base wraps to a huge number, so one
  // comparison checks both ends.
  for (Peripheral* p : pages_)
    if (address - p->base() < p->size()) return p;
  return nullptr;
}

bool Bus::peek(std::uint32_t address, std::span<std::uint8_t> out) const {
  // Each byte is resolved on its own, so a range may cross from the image into a peripheral; it
  // fails at the first byte nobody owns, with the earlier bytes of `out` already written.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t a = address + static_cast<std::uint32_t>(i);
    if (image_ && a - image_start_ < image_size_) {
      out[i] = image_[a - image_start_];
      continue;
    }
    const Peripheral* p = at(a);
    if (!p) return false;
    const std::uint32_t offset = a - p->base();
    // Registers are peeked as whole words: offset 6 takes the word at 4 and shifts it right by 16.
    out[i] = static_cast<std::uint8_t>(p->peek_word(offset & ~3u) >> (8 * (offset & 3u)));
  }
  return true;
}

void Bus::refresh_copies() {
  for (Peripheral* p : pages_)
    if (p->base() - image_start_ < image_size_) refresh(p->base());
}

void Bus::refresh(std::uint32_t address) {
  Peripheral* p = at(address);
  if (!p || !image_ || p->base() - image_start_ >= image_size_) return;
  std::uint8_t* copy = image_.get() + (p->base() - image_start_);
  for (std::uint32_t offset = 0; offset < p->size(); offset += 4) {
    const std::uint32_t word = p->peek_word(offset);
    for (unsigned i = 0; i < 4; ++i) copy[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

}  // namespace sim
