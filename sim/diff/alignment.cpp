#include "diff/alignment.h"

#include <algorithm>
#include <cstdint>

namespace diff {
namespace {

// A hunk of `na` items of a from `a0` against `nb` items of b from `b0`, none of them equal to its
// partner: paired in order, the rest on its own.
void add_hunk(std::vector<Step>& steps, std::size_t a0, std::size_t na, std::size_t b0,
              std::size_t nb) {
  const std::size_t paired = std::min(na, nb);
  for (std::size_t k = 0; k < paired; ++k) steps.push_back({a0 + k, b0 + k, false});
  for (std::size_t k = paired; k < na; ++k) steps.push_back({a0 + k, Step::kNone, false});
  for (std::size_t k = paired; k < nb; ++k) steps.push_back({Step::kNone, b0 + k, false});
}

}  // namespace

std::vector<Step> align(std::size_t a_count, std::size_t b_count,
                        const std::function<bool(std::size_t, std::size_t)>& equal) {
  std::vector<Step> steps;
  steps.reserve(std::max(a_count, b_count));
  // The common start and end cost one look each and are most of a show that changed a little.
  std::size_t head = 0;
  while (head < a_count && head < b_count && equal(head, head)) ++head;
  std::size_t tail = 0;
  while (tail < a_count - head && tail < b_count - head &&
         equal(a_count - 1 - tail, b_count - 1 - tail))
    ++tail;
  for (std::size_t k = 0; k < head; ++k) steps.push_back({k, k, true});
  const std::size_t na = a_count - head - tail, nb = b_count - head - tail;

  if (na == 0 || nb == 0 || na * nb > kMaxAlignedCells || na > UINT16_MAX || nb > UINT16_MAX) {
    // Too large to search: position by position, each pair equal or not.
    const std::size_t paired = std::min(na, nb);
    for (std::size_t k = 0; k < paired; ++k)
      steps.push_back({head + k, head + k, equal(head + k, head + k)});
    add_hunk(steps, head + paired, na - paired, head + paired, nb - paired);
  } else {
    // Longest common subsequence of the middles: lcs[i][j] for the suffixes from i and j.
    const std::size_t width = nb + 1;
    std::vector<std::uint16_t> lcs((na + 1) * width, 0);
    for (std::size_t i = na; i-- > 0;)
      for (std::size_t j = nb; j-- > 0;)
        lcs[i * width + j] = equal(head + i, head + j)
                                 ? static_cast<std::uint16_t>(lcs[(i + 1) * width + j + 1] + 1)
                                 : std::max(lcs[(i + 1) * width + j], lcs[i * width + j + 1]);
    std::size_t i = 0, j = 0, hunk_i = 0, hunk_j = 0;
    while (i < na && j < nb) {
      if (equal(head + i, head + j) && lcs[i * width + j] == lcs[(i + 1) * width + j + 1] + 1) {
        add_hunk(steps, head + hunk_i, i - hunk_i, head + hunk_j, j - hunk_j);
        steps.push_back({head + i, head + j, true});
        hunk_i = ++i;
        hunk_j = ++j;
      } else if (lcs[(i + 1) * width + j] >= lcs[i * width + j + 1]) {
        ++i;
      } else {
        ++j;
      }
    }
    add_hunk(steps, head + hunk_i, na - hunk_i, head + hunk_j, nb - hunk_j);
  }
  for (std::size_t k = 0; k < tail; ++k)
    steps.push_back({a_count - tail + k, b_count - tail + k, true});
  return steps;
}

}  // namespace diff
