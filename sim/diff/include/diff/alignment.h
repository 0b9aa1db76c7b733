#pragma once
// Two sequences lined up item by item: the longest run of equal items in order is kept together,
// and what lies between two kept items is one hunk, paired up in order (a changed item) with the
// excess on one side standing alone (an item only one side has).
#include <cstddef>
#include <functional>
#include <vector>

namespace diff {

// One step of an alignment: both sides (`a` and `b` both set), or one side only.
struct Step {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t a = kNone;
  std::size_t b = kNone;
  bool equal = false;  // both set and the items are equal
};

// Cells of the table beyond which the middle of two sequences (after their common start and end)
// is paired position by position instead: a bound on time and memory (8 MB) however long the
// sequences.
inline constexpr std::size_t kMaxAlignedCells = std::size_t{4} << 20;

// The steps that line up `a_count` items with `b_count` items, where `equal(i, j)` says whether
// item i of a equals item j of b. Every item appears in exactly one step, in order on each side.
std::vector<Step> align(std::size_t a_count, std::size_t b_count,
                        const std::function<bool(std::size_t, std::size_t)>& equal);

}  // namespace diff
