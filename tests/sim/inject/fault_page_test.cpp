// The pages of a run with a fault and of a diff with one, in headless Chromium: the fault's red mark
// stands where its moment is, on the scale the effects' marks set or at its row along the band.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "../html/headless_chromium.h"
#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

// The data-* attributes of the <body> in a dumped DOM.
std::map<std::string, std::string> body_data(const std::string& dom) {
  std::map<std::string, std::string> data;
  const std::size_t begin = dom.find("<body");
  const std::string tag = dom.substr(begin, dom.find('>', begin) - begin);
  for (std::size_t at = tag.find(" data-"); at != std::string::npos; at = tag.find(" data-", at + 1)) {
    const std::size_t eq = tag.find("=\"", at);
    data[tag.substr(at + 6, eq - at - 6)] = tag.substr(eq + 2, tag.find('"', eq + 2) - eq - 2);
  }
  return data;
}

// The numbers after each `key` in `text`, in order.
std::vector<double> numbers_after(const std::string& text, const std::string& key) {
  std::vector<double> found;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    found.push_back(std::stod(text.substr(at + key.size())));
  return found;
}

// The left edges of "left,top,right,bottom" boxes.
std::vector<int> lefts(const std::string& boxes) {
  std::vector<int> out;
  std::istringstream in(boxes);
  for (std::string box; in >> box;) out.push_back(std::stoi(box));
  return out;
}

TEST(FaultPage, TheMarkStandsAtTheFaultsMoment) {
  const std::string chromium = headless::find_chromium();
  ASSERT_FALSE(chromium.empty()) << "chromium is not installed (scripts/bootstrap.sh installs it)";
  test_support::ScratchDir scratch("fault_page_test");
  const std::string page = scratch.path("show.html");
  const test_support::BoardsimRun r = test_support::run_boardsim(
      BOARDSIM, {"--seconds", "6", "--html", page, "--inject", "brown-out:at=3.3s", test_support::image_path("trio-effects")},
      scratch, std::chrono::minutes(5));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string html = test_support::read_text(page);
  const std::vector<double> starts = numbers_after(html, "\"start\":"), at = numbers_after(html, "\"at\":");
  ASSERT_GE(starts.size(), 2u);
  ASSERT_EQ(at.size(), 1u);
  headless::Chromium browser(chromium, scratch.dir());
  const std::string dom = scratch.path("dom.html");
  ASSERT_EQ(browser.run({"--dump-dom"}, "file://" + page + "#t=1", dom), 0);
  const auto data = body_data(test_support::read_text(dom));
  const std::vector<int> effects = lefts(data.at("marks")), faults = lefts(data.at("faults"));
  ASSERT_EQ(faults.size(), 1u);
  ASSERT_GE(effects.size(), 2u);
  // The scale of the first and the last effect's marks.
  const double per_second = (effects.back() - effects.front()) / (starts[effects.size() - 1] - starts[0]);
  EXPECT_NEAR(faults[0], effects.front() + (at[0] - starts[0]) * per_second, 2.0);
}

// A stuck shift clock on NEW's side of a diff of trio-effects with itself: a mark for the fault and
// one for its release, each at the row of NEW's first frame to latch after it (the frames the
// summary names), standing across the band at that row's place along it.
TEST(FaultPage, TheDiffPagesMarksStandAtTheFaultsRows) {
  const std::string chromium = headless::find_chromium();
  ASSERT_FALSE(chromium.empty()) << "chromium is not installed (scripts/bootstrap.sh installs it)";
  test_support::ScratchDir scratch("fault_diff_page_test");
  const std::string page = scratch.path("diff.html"), image = test_support::image_path("trio-effects");
  const test_support::BoardsimRun r = test_support::run_boardsim(
      BOARDSIM, {"diff", image, image, "--passes", "1", "--report", page, "--inject",
                 "stuck:line=shift_clock,level=1,from=3s,until=3.05s"},
      scratch, std::chrono::minutes(5));
  ASSERT_EQ(r.status, 4) << r.err;
  // "before frame N" of the fault; the frame the show recovers at is the first after its release.
  const std::vector<double> before = numbers_after(r.out, "before frame "), recovers = numbers_after(r.out, "recovers at frame ");
  ASSERT_EQ(before.size(), 1u) << r.out;
  ASSERT_EQ(recovers.size(), 1u) << r.out;

  headless::Chromium browser(chromium, scratch.dir());
  const std::string dom = scratch.path("dom.html");
  ASSERT_EQ(browser.run({"--dump-dom"}, "file://" + page + "#row=0", dom), 0);
  const auto data = body_data(test_support::read_text(dom));
  std::istringstream marks(data.at("faults"));
  std::vector<std::pair<int, int>> rows_and_lefts;  // the rows of the two sides are one to one here
  for (std::string mark; marks >> mark;)
    rows_and_lefts.emplace_back(std::stoi(mark), std::stoi(mark.substr(mark.find(':') + 1)));
  ASSERT_EQ(rows_and_lefts.size(), 2u) << data.at("faults");
  EXPECT_EQ(rows_and_lefts[0].first, static_cast<int>(before[0]));
  EXPECT_EQ(rows_and_lefts[1].first, static_cast<int>(recovers[0]));
  const std::vector<int> band = [&] {
    std::vector<int> v;
    std::istringstream in(data.at("band"));
    for (std::string n; std::getline(in, n, ',');) v.push_back(std::stoi(n));
    return v;
  }();
  ASSERT_EQ(band.size(), 4u);
  const double rows = std::stod(data.at("rows"));
  for (const auto& [row, left] : rows_and_lefts)
    EXPECT_NEAR(left + 1, band[0] + row * (band[2] - band[0]) / rows, 2.0) << "the mark of row " << row;
}

}  // namespace
