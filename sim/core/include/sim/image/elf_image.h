#pragma once
// A firmware image read from an ELF file: what to load where, and the symbol table.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Bad input: the message names what is wrong; the caller adds the file name.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Segment {
  std::uint32_t load_address;  // where the bytes sit at reset (the load address)
  std::vector<std::uint8_t> bytes;
};

struct Symbol {
  std::string name;   // as in the file (mangled)
  std::string plain;  // demangled, without the parameter list, as valid UTF-8 (valid_utf8())
  std::uint32_t address;  // Thumb bit cleared for functions
  std::uint32_t size;
  bool function;
};

class ElfImage {
 public:
  // Reads and checks the file; throws ImageError.
  static ElfImage load(const std::string& path);
  // The same checks on the bytes of a file already in memory.
  static ElfImage parse(std::vector<std::uint8_t> bytes);
  // An image built in memory (tests).
  ElfImage(std::vector<Segment> segments, std::vector<Symbol> symbols);

  const std::vector<Segment>& segments() const { return segments_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  // Words 0 and 1 of the vector table.
  std::uint32_t initial_sp() const { return initial_sp_; }
  std::uint32_t reset_vector() const { return reset_vector_; }

  // Lookups by demangled name without parameters (e.g. "SendGSData", "main").
  const Symbol* find(std::string_view plain) const;
  // The function containing `address`, if any.
  const Symbol* function_at(std::uint32_t address) const;
  // "name+0x12" or the bare address in hex when no function covers it.
  std::string describe(std::uint32_t address) const;

 private:
  void check_layout();
  std::vector<Segment> segments_;
  std::vector<Symbol> symbols_;
  std::vector<const Symbol*> functions_;  // sorted by address
  std::uint32_t initial_sp_ = 0;
  std::uint32_t reset_vector_ = 0;
};

// "_Z16breath_fresh_Redv" -> "breath_fresh_Red"; names that are not mangled stay as they are.
std::string plain_name(const std::string& mangled);

}  // namespace sim
