// The page of a run with a fault, in headless Chromium: the fault's red mark stands where its
// moment is on the scale the effects' marks set.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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

}  // namespace
