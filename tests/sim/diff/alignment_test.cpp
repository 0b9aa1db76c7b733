// Lining up two sequences: one item inserted, removed or changed is that and nothing more, every
// item is in one step in order on each side, and sequences too large to search are paired by
// position.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diff/alignment.h"

namespace {

// The steps as text: "=" a kept pair, "~" a changed pair, "-" an item of a only, "+" of b only.
std::string shape(const std::string& a, const std::string& b) {
  const std::vector<diff::Step> steps =
      diff::align(a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; });
  std::string out;
  std::size_t next_a = 0, next_b = 0;
  for (const diff::Step& s : steps) {
    if (s.a != diff::Step::kNone) {
      EXPECT_EQ(s.a, next_a++) << "a in order, each once";
    }
    if (s.b != diff::Step::kNone) {
      EXPECT_EQ(s.b, next_b++) << "b in order, each once";
    }
    if (s.a != diff::Step::kNone && s.b != diff::Step::kNone) {
      EXPECT_EQ(s.equal, a[s.a] == b[s.b]);
      out += s.equal ? '=' : '~';
    } else {
      out += s.a != diff::Step::kNone ? '-' : '+';
    }
  }
  EXPECT_EQ(next_a, a.size());
  EXPECT_EQ(next_b, b.size());
  return out;
}

TEST(Alignment, TellsEachEditAsItself) {
  const struct {
    std::string a, b, steps;
  } cases[] = {
      {"", "", ""},
      {"abc", "abc", "==="},
      {"abcdef", "abXcdef", "==+===="},   // one inserted
      {"abcdef", "abdef", "==-==="},      // one removed
      {"abcdef", "abXdef", "==~==="},     // one changed
      {"abcdef", "acbdef", "=-=+==="},    // two swapped: one moves
      {"abab", "abababab", "====++++"},   // appended
      {"", "xyz", "+++"},
      {"xyz", "", "---"},
      {"abcabcabc", "abcXabcabc", "===+======"},  // in a repeating stretch, still one insertion
  };
  for (const auto& c : cases) EXPECT_EQ(shape(c.a, c.b), c.steps) << c.a << " / " << c.b;
}

TEST(Alignment, PairsByPositionBeyondTheSearchBound) {
  // A middle of more cells than the bound, the common start and end left out: by position.
  const std::size_t n = 2100;  // 2100 x 2100 cells > kMaxAlignedCells
  ASSERT_GT(n * n, diff::kMaxAlignedCells);
  std::string a(n, 'a'), b(n, 'b');
  b[n / 2] = 'a';  // equal to its partner by position
  a = "s" + a + "e";
  b = "s" + b + "e";
  const std::string steps = shape(a, b);
  EXPECT_EQ(steps.front(), '=');
  EXPECT_EQ(steps.back(), '=');
  EXPECT_EQ(steps.size(), a.size());
  EXPECT_EQ(steps[1 + n / 2], '=');
  EXPECT_EQ(std::count(steps.begin(), steps.end(), '~'), static_cast<long>(n - 1));
}

}  // namespace
