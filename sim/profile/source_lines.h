#pragma once
// An image's DWARF line table (read with libdw): the source line of every code address, the
// source lines that have code, and the data ranges (literal pools) inside code that its mapping
// symbols mark.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace profile {

struct SourceLine {
  int file = -1;  // index into SourceLines::files(); -1: no line
  int line = 0;
};

class SourceLines {
 public:
  // Reads the line table of the ELF file at `path`; throws std::runtime_error when it has none.
  static SourceLines load(const std::string& path);

  const std::vector<std::string>& files() const { return files_; }
  // The line whose code holds `address` (no line outside every sequence of the table).
  SourceLine at(std::uint32_t address) const;
  // The lines that code at `address` belongs to: the one whose code holds it, and those that end
  // there without code of their own (the statements of inlined calls, whose code follows).
  void lines_at(std::uint32_t address, std::vector<SourceLine>& out) const;
  // Every (file, line) that has code, each once, by file then line.
  const std::vector<SourceLine>& lines_with_code() const { return lines_with_code_; }
  // Where the function whose code starts at `address` is declared (nullopt: not known).
  std::optional<SourceLine> declaration(std::uint32_t address) const;
  // Whether `address` lies in data inside code (a literal pool), by the image's mapping symbols.
  bool in_data(std::uint32_t address) const;
  // The start of the next code after `address` that is marked data, or nullopt when none follows.
  std::optional<std::uint32_t> code_after(std::uint32_t address) const;

  struct Row {
    std::uint32_t address;
    SourceLine where;
    bool end_sequence;
  };
  // Rows sorted by address (tests).
  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<std::string> files_;
  std::vector<Row> rows_;
  std::vector<SourceLine> lines_with_code_;
  std::vector<std::pair<std::uint32_t, SourceLine>> declarations_;  // by address
  // Mapping symbols, sorted: (address, true for data).
  std::vector<std::pair<std::uint32_t, bool>> mapping_;
};

}  // namespace profile
