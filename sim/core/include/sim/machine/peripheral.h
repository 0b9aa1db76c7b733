#pragma once
// One peripheral page behind the core: a base, a size, reads and writes. The bus maps every page
// into the core in one loop; the port page is not one of them (see Bus).
#include <cstdint>
#include <optional>
#include <string>

namespace sim {

struct StoreEffect {
  bool clocks_changed = false;
  std::optional<std::string> fault;  // the store would reset or halt the device
};

class Peripheral {
 public:
  Peripheral(const char* name, std::uint32_t base, std::uint32_t size) : name_(name), base_(base), size_(size) {}
  virtual ~Peripheral() = default;
  Peripheral(const Peripheral&) = delete;
  Peripheral& operator=(const Peripheral&) = delete;

  const char* name() const { return name_; }
  std::uint32_t base() const { return base_; }
  std::uint32_t size() const { return size_; }
  // Offsets are from base().
  virtual std::uint32_t read(std::uint32_t offset, unsigned size, std::uint64_t cycle) = 0;
  virtual StoreEffect write(std::uint32_t offset, unsigned size, std::uint32_t value,
                            std::uint64_t cycle) = 0;
  // The register word at `offset` (a multiple of 4) as a load reads it, without the load's effects:
  // for a page that shares the port page's engine page, whose loads read a copy of its registers.
  virtual std::uint32_t peek_word(std::uint32_t /*offset*/) const { return 0; }

 private:
  const char* name_;
  std::uint32_t base_;
  std::uint32_t size_;
};

}  // namespace sim
