#pragma once
// A system peripheral page whose every access is logged: the page answers loads word by word and
// decides what a store does; this base narrows sub-word loads and appends each access to the log.
#include <cstdint>

#include "sim/machine/access_log.h"
#include "sim/machine/peripheral.h"

namespace sim {

class LoggedPage : public Peripheral {
 public:
  LoggedPage(const char* name, std::uint32_t base, AccessLog& log);

  std::uint32_t read(std::uint32_t offset, unsigned size, std::uint64_t cycle) final;
  StoreEffect write(std::uint32_t offset, unsigned size, std::uint32_t value, std::uint64_t cycle) final;
  std::uint32_t peek_word(std::uint32_t offset) const final { return read_word(offset); }

 protected:
  struct Store {
    bool ignored = false;  // the register refused the store
    StoreEffect effect;
  };
  // The register word at `offset` (a multiple of 4) as a load reads it; 0 where there is none.
  virtual std::uint32_t read_word(std::uint32_t offset) const = 0;
  virtual Store store(std::uint32_t offset, unsigned size, std::uint32_t value) = 0;

 private:
  AccessLog& log_;
};

}  // namespace sim
