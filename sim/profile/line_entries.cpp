/*
 * Derives basic blocks from where control went in a run, then counts entries into the lines they
 * hold. The constructor needs all of the run's blocks at once, because a start seen in one can
 * split the code of another. After that, count only reads the sorted tables, where starts_[i] and
 * lines_[i] describe the same basic block.
 */
#include "line_entries.h"

#include <algorithm>
#include <set>

namespace profile {

LineEntries::LineEntries(const std::vector<const BlockRuns*>& runs, const SourceLines& lines) {
  std::set<std::uint32_t> starts, code;
  for (const BlockRuns* r : runs) {
    // kEntered is even, so a function's entry passes the test below and starts a basic block;
    // kNoSource is odd and, like a resumed block, starts none.
    for (const auto& [from, n] : r->sources())
      if ((from & kResumed) == 0) starts.insert(r->block->start);
    code.insert(r->block->address.begin(), r->block->address.begin() + r->block->count);
  }
  starts_.assign(starts.begin(), starts.end());
  std::vector<std::set<Line>> held(starts_.size());
  std::vector<SourceLine> at;
  for (const std::uint32_t a : code) {
    const std::size_t b = block_of(a);
    if (b == kNone) continue;
    lines.lines_at(a, at);
    for (const SourceLine l : at)
      if (l.file >= 0) held[b].insert({l.file, l.line});
  }
  for (const auto& h : held) lines_.emplace_back(h.begin(), h.end());
}

// With starts 0x100 and 0x110, address 0x10E gives block 0 and 0x110 gives block 1. The last block
// has no upper end.
std::size_t LineEntries::block_of(std::uint32_t address) const {
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), address);
  if (after == starts_.begin()) return kNone;
  return static_cast<std::size_t>(after - starts_.begin()) - 1;
}

bool LineEntries::starts_block(std::uint32_t address) const {
  return std::binary_search(starts_.begin(), starts_.end(), address);
}

void LineEntries::entered(std::size_t to, std::size_t from, std::uint64_t n,
                          std::map<Line, std::uint64_t>& counts) const {
  if (to == kNone || n == 0) return;
  for (const Line& l : lines_[to]) {
    const bool came_from_it = from != kNone && from != to &&
                              std::binary_search(lines_[from].begin(), lines_[from].end(), l);
    if (!came_from_it) counts[l] += n;
  }
}

void LineEntries::count(const BlockRuns& r, std::map<Line, std::uint64_t>& counts) const {
  const sim::Block& b = *r.block;
  if (b.count == 0) return;
  const std::size_t first = block_of(b.start);
  for (const auto& [from, n] : r.sources()) {
    if (from & kResumed) continue;  // the basic block goes on
    entered(first, from == kEntered ? kNone : block_of(from), n, counts);
  }
  // A translated block can run on into the next basic block.
  for (std::uint32_t k = 1; k < b.count; ++k)
    if (starts_block(b.address[k]))
      entered(block_of(b.address[k]), block_of(b.address[k - 1]), r.runs_of(k), counts);
}

}  // namespace profile
