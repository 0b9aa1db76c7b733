#pragma once
// The board's system register accesses and ROM calls, in the order they happened: every system
// peripheral appends to one shared log.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct BoardEvent {
  enum class Kind { kRead, kWrite, kRomCall };
  Kind kind;
  std::uint64_t cycle;
  std::uint32_t address;  // register address, or the ROM routine's address
  std::uint8_t size;
  std::uint32_t value;    // value read or written (ROM call: unused)
  bool ignored;           // a write that the register refused (locked, read only)
  std::string rom_name;   // ROM call only
  std::array<std::uint32_t, 3> args;  // ROM call only
};

class AccessLog {
 public:
  void read(std::uint64_t cycle, std::uint32_t address, unsigned size, std::uint32_t value);
  void write(std::uint64_t cycle, std::uint32_t address, unsigned size, std::uint32_t value, bool ignored);
  void rom_call(std::uint64_t cycle, std::uint32_t address, std::string name, std::array<std::uint32_t, 3> args);

  using State = std::vector<BoardEvent>;
  const std::vector<BoardEvent>& events() const { return events_; }

  const State& save() const { return events_; }
  void restore(const State& s) { events_ = s; }

 private:
  State events_;
};

}  // namespace sim
