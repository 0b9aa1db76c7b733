/*
 * Finds the known name closest to a typed one by counting single-character insertions, deletions
 * and replacements, and offers it only when the count is small for the typed length.
 */
#include "sim/text/nearest_name.h"

#include <algorithm>

namespace sim {

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is the next column's diagonal, so it is kept before the single row is
      // overwritten.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::optional<std::string> nearest_name(std::string_view typed,
                                        const std::vector<std::string>& known) {
  const std::string* closest = nullptr;
  std::size_t best = std::string::npos;
  for (const std::string& k : known)
    if (const std::size_t d = edit_distance(typed, k); d < best) {
      best = d;
      closest = &k;
    }
  // Four typed characters allow 2 edits, twelve allow 4.
  if (!closest || best > std::max<std::size_t>(2, typed.size() / 3)) return std::nullopt;
  return *closest;
}

}  // namespace sim
