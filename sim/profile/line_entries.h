#pragma once
// How often control entered each source line, as gcov counts it: once each time control enters a
// basic block that holds code of the line from one that holds none, or loops back into the same
// block. A call does not end a basic block: the code after it goes on with the line it was in.
// The basic blocks are those the run shows: they start at a function's entry and wherever control
// went on other than in sequence (a branch taken or not taken).
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "profile/run_profile.h"
#include "profile/source_lines.h"

namespace profile {

class LineEntries {
 public:
  using Line = std::pair<int, int>;  // (file, line)

  LineEntries(const std::vector<const BlockRuns*>& runs, const SourceLines& lines);
  // Adds the line entries of `r`'s runs to `counts`.
  void count(const BlockRuns& r, std::map<Line, std::uint64_t>& counts) const;

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};
  // The basic block holding `address` (kNone: before every block start).
  std::size_t block_of(std::uint32_t address) const;
  bool starts_block(std::uint32_t address) const;
  // Control entered block `to` from block `from` (kNone: at a function's entry) `n` times.
  void entered(std::size_t to, std::size_t from, std::uint64_t n,
               std::map<Line, std::uint64_t>& counts) const;

  std::vector<std::uint32_t> starts_;     // sorted
  std::vector<std::vector<Line>> lines_;  // of each block, sorted
};

}  // namespace profile
