#pragma once
// The image's functions and conditional branches, each with its source line.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "profile/source_lines.h"
#include "sim/image/elf_image.h"

namespace profile {

struct Function {
  std::string name;
  std::uint32_t address;
  std::uint32_t
      size;         // 0: no symbol covers it (code outside the image, such as the ROM's routines)
  SourceLine line;  // of its first instruction
};

struct Branch {
  std::uint32_t address;
  SourceLine line;
};

class CodeMap {
 public:
  CodeMap(const sim::ElfImage& image, const SourceLines& lines);

  const SourceLines& lines() const { return lines_; }
  // The function holding `address`; code that no symbol covers gets one named by its address.
  int function_at(std::uint32_t address);
  int function_at(std::uint32_t address) const;  // -1 for code that no symbol covers
  const std::vector<Function>& functions() const { return functions_; }
  int find(const std::string& name) const;
  // Every conditional branch in the code of the image's functions, by address.
  const std::vector<Branch>& branches() const { return branches_; }

 private:
  const SourceLines& lines_;
  std::vector<Function> functions_;  // those of the image first, sorted by address
  std::size_t symbol_functions_ = 0;
  std::unordered_map<std::uint32_t, int> unnamed_;  // by address
  std::vector<Branch> branches_;
};

}  // namespace profile
