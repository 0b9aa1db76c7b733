// The diff page in headless Chromium, for the planted variant against the trio-effects golden log:
// at the first difference both strips show each side's frame, the changed LEDs ringed in both;
// a click on an effect's row moves the scrubber to that effect's first difference; the page loads
// nothing beyond itself and fits from 600 pixels wide.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "../html/headless_chromium.h"
#include "../timeline/png_reader.h"
#include "boardsim_run.h"
#include "frame_log/frame_log.h"
#include "sim/board/board_profile.h"
#include "view/strip_view.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_lines;
using headless::body_data;
using test_support::read_text;

// The suite records the variant's frames once, diffs them against the golden log, and shares the
// resulting page and JSON among its tests through static members. A test opens the page at a row
// given in the URL fragment and reads what the page notes in its body's data attributes from a
// dump of the DOM; one also reads pixels from a screenshot. The expected colours and LEDs are
// worked out from the two logs, so the page is held against the frames and not against its own
// account of them.
std::map<std::uint64_t, sim::FrameRecord> frames_by_index(const std::string& path) {
  frame_log::FrameLog log(path);
  std::map<std::uint64_t, sim::FrameRecord> frames;
  while (auto f = log.next()) frames[f->index] = std::move(*f);
  return frames;
}

// Reads a list of "x,y" cells parted by blanks. For "12,34" stoi stops at the comma and gives 12,
// and the text after the comma gives 34.
std::vector<std::pair<int, int>> centres(const std::string& list) {
  std::vector<std::pair<int, int>> out;
  std::istringstream in(list);
  for (std::string cell; in >> cell;)
    out.emplace_back(std::stoi(cell), std::stoi(cell.substr(cell.find(',') + 1)));
  return out;
}

class DiffPage : public ::testing::Test {
 protected:
  // Runs once for the suite, as recording and diffing are slow. A failed step returns early and
  // leaves json_ null, which SetUp() turns into a failure of each test.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<test_support::ScratchDir>("diff_page_browser_test");
    chromium_ = headless::find_chromium();
    reference_log_ = std::string(SOURCE_DIR) + "/tests/golden/trio-effects.jsonl.gz";
    changed_log_ = scratch_->path("variant.jsonl");
    page_ = scratch_->path("diff.html");
    const std::string variant = std::string(FIRMWARE_OUTPUT_DIR) + "/test-only/trio-effects-variant.elf";
    const auto recorded = test_support::run_boardsim(
        BOARDSIM_PROGRAM, {"--batch", "--frames-out", changed_log_, variant}, *scratch_, 300s);
    if (recorded.status != 0) return;
    const auto diffed = test_support::run_boardsim(
        BOARDSIM_PROGRAM,
        {"diff", "--board", "trio", "--json", scratch_->path("diff.json"), "--report", page_,
         reference_log_, changed_log_},
        *scratch_, 300s);
    // The variant is known to differ, so status 0 is as much a failed preparation as an error is.
    if (diffed.status != 4) return;
    json_ = nlohmann::json::parse(read_text(scratch_->path("diff.json")));
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  void SetUp() override {
    ASSERT_FALSE(chromium_.empty()) << "chromium is not installed (scripts/bootstrap.sh installs it)";
    ASSERT_TRUE(json_.is_object()) << "boardsim did not record the variant or diff it";
  }
  static std::string url(const std::string& page, const std::string& fragment = "") {
    return "file://" + page + fragment;
  }
  // Loads the page at the given width and returns its body's data attributes as they stand in the
  // dumped DOM, with what the page's scripts have set by then.
  static std::map<std::string, std::string> query(const std::string& at, int width = 1100,
                                                  std::vector<std::string> flags = {}) {
    flags.push_back("--dump-dom");
    headless::Chromium browser(chromium_, scratch_->dir());
    const std::string dom = scratch_->path("dom.html");
    // A check that returns on failure needs a void function, so this one notes the failure and
    // goes on.
    EXPECT_EQ(browser.run(flags, at, dom, width, 900), 0)
        << read_text(scratch_->path("chromium.err"));
    return body_data(read_text(dom));
  }
  // There is no effect to refer to when the name is missing, so it throws, and the test framework
  // reports that as the test's failure.
  static const nlohmann::json& effect(const std::string& name) {
    for (const nlohmann::json& e : json_["effects"])
      if (e["name"] == name) return e;
    throw std::runtime_error(name + " is not in the diff");
  }

  static inline std::unique_ptr<test_support::ScratchDir> scratch_;
  static inline std::string chromium_, reference_log_, changed_log_, page_;
  static inline nlohmann::json json_;
};

TEST_F(DiffPage, AtTheFirstDifferenceBothStripsShowTheChangedLedInItsTwoColours) {
  const nlohmann::json& green = effect("ChasingEffect_Green");
  ASSERT_EQ(green["verdict"], "values");
  // The row comes from the JSON report and the page must open there, which ties the two outputs to
  // the same numbering.
  const std::string at = url(page_, "#row=" + std::to_string(green["row"].get<std::uint64_t>()));
  const std::map<std::string, std::string> data = query(at);
  ASSERT_EQ(data.at("verdict"), "values");
  EXPECT_EQ(data.at("effect"), "ChasingEffect_Green");
  EXPECT_EQ(data.at("changed-frame"), std::to_string(green["values"]["first_frame"].get<std::uint64_t>()));
  // The two sides can number the paired frames differently, so each frame is looked up by the
  // index the page gives for its own side.
  const sim::FrameRecord reference =
      frames_by_index(reference_log_).at(std::stoull(data.at("reference-frame")));
  const sim::FrameRecord changed = frames_by_index(changed_log_).at(std::stoull(data.at("changed-frame")));
  const sim::BoardProfile& board = sim::profile(sim::BoardKind::kTrio);
  // The board profile turns channel values into one colour per LED, so the differences are found
  // in the LED numbers the page uses.
  const std::vector<sim::Rgb> was = board.colours(reference.values), now = board.colours(changed.values);
  std::set<std::size_t> differing;
  for (std::size_t led = 0; led < was.size(); ++led)
    if (was[led].r != now[led].r || was[led].g != now[led].g || was[led].b != now[led].b)
      differing.insert(led);
  ASSERT_FALSE(differing.empty());
  std::ostringstream listed;
  // tellp() is 0 until something is written, so no blank goes in front of the first number: LEDs 3
  // and 4 give "3 4".
  for (std::size_t led : differing) listed << (listed.tellp() ? " " : "") << led;
  EXPECT_EQ(data.at("changed-leds"), listed.str());

  const std::string shot = scratch_->path("shot.png");
  headless::Chromium browser(chromium_, scratch_->dir());
  ASSERT_EQ(browser.run({"--screenshot=" + shot}, at, scratch_->path("shot.out"), 1100, 900), 0);
  PngReader picture(shot);
  ASSERT_TRUE(picture.ok());
  // leds is a reference to was or now, both of which outlive the table.
  const struct {
    const char* side;
    const std::vector<sim::Rgb>& leds;
  } sides[] = {{"reference-cells", was}, {"changed-cells", now}};
  for (const auto& s : sides) {
    SCOPED_TRACE(s.side);
    const auto cells = centres(data.at(s.side));
    ASSERT_EQ(cells.size(), s.leds.size());
    for (std::size_t led = 0; led < cells.size(); ++led) {
      const auto [x, y] = cells[led];
      // The ring is read 10 pixels above the centre, so y must be at least 10 for that pixel to be
      // inside the picture.
      ASSERT_TRUE(x >= 0 && y >= 10 && x < picture.width() && y < picture.height());
      const std::array<std::uint8_t, 3> fill = picture.at(x, y), ring = picture.at(x, y - 10);
      const int want[3] = {s.leds[led].r, s.leds[led].g, s.leds[led].b};
      // A channel may be off by one level, which leaves room for rounding between the page's
      // colour and the painted pixel.
      for (std::size_t k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(fill[k] - view::to_screen(static_cast<std::uint16_t>(want[k]))), 1)
            << "LED " << led << " channel " << k;
      // Pure magenta at that pixel is the ring's mark.
      const bool ringed = ring[0] == 255 && ring[1] == 0 && ring[2] == 255;
      // Compared as a yes or no for each LED, so a ring missing from a changed LED fails, and so
      // does one around an equal LED.
      EXPECT_EQ(ringed, differing.count(led) == 1) << "LED " << led;
    }
  }
  // The band along the scrubber: the values colour over the green chase's rows, nothing over the
  // equal breaths at the start.
  int left = 0, top = 0, right = 0, bottom = 0;
  // The page gives the band as left, top, right, bottom in pixels; all four must be read before
  // they are used.
  ASSERT_EQ(std::sscanf(data.at("band").c_str(), "%d,%d,%d,%d", &left, &top, &right, &bottom), 4);
  const double rows = std::stod(data.at("rows"));
  // Scales a row to the band's width and reads halfway down. With a band from 100 to 1100 and 4000
  // rows, row 1000 is at x = 350.
  const auto band_at = [&](double row) {
    return picture.at(left + static_cast<int>(row * (right - left) / rows), (top + bottom) / 2);
  };
  const std::array<std::uint8_t, 3> values_colour = {0xff, 0x9f, 0x1a};
  EXPECT_EQ(band_at(green["row"].get<double>() + 1), values_colour);
  // A quarter of the way along lies in the equal breaths, so a band painted in one colour
  // throughout would fail here.
  EXPECT_NE(band_at(rows / 4), values_colour);
}

TEST_F(DiffPage, ClickingAnEffectRowMovesTheScrubberToItsFirstDifference) {
  // The page with a script after it that clicks every effect's row, noting the row on show and the
  // scrubber after each.
  const std::string driven = scratch_->path("driven.html");
  std::string page = read_text(page_);
  // rfind takes the last closing tag, so the same text earlier in the page does no harm, and the
  // added script comes after the page's own.
  page.insert(page.rfind("</body>"), R"(<script>
    const seen = [];
    for (const tr of document.querySelectorAll("#table tr.effect")) {
      tr.click();
      seen.push(document.body.dataset.row + "/" + document.getElementById("scrubber").value);
    }
    document.body.dataset.seen = seen.join(" ");
  </script>)");
  std::ofstream(driven) << page;
  std::ostringstream expected;
  // The expected text follows the JSON's order of effects, so the table's order is checked too. A
  // row of 120 must appear as "120/120": the row on show, then the scrubber.
  for (const nlohmann::json& e : json_["effects"]) {
    const std::string row = std::to_string(e["row"].get<std::uint64_t>());
    expected << (expected.tellp() ? " " : "") << row << "/" << row;
  }
  // Opened at the first difference, so that each click is a move.
  EXPECT_EQ(query(url(driven, "#row=0"))["seen"], expected.str());
}

TEST_F(DiffPage, LoadsNothingBeyondItselfAndFitsFrom600Pixels) {
  const std::string log = scratch_->path("net.json");
  const std::map<std::string, std::string> data = query(url(page_), 600, {"--log-net-log=" + log});
  EXPECT_LE(std::stoi(data.at("page-width")), 600);
  std::set<std::string> requested;
  for (const std::string& line : read_lines(log)) {
    // Requests made on behalf of the opened file carry its file address in this key; lines without
    // it, such as the browser's own traffic, are passed over.
    if (line.find("\"network_isolation_key\":\"file://") == std::string::npos) continue;
    const std::size_t at = line.find("\"url\":\"");
    // The searched text is 7 characters long, so at + 7 is where the address starts, and it runs
    // to the next quote.
    if (at != std::string::npos) requested.insert(line.substr(at + 7, line.find('"', at + 7) - at - 7));
  }
  // The message is built only when the check fails, so begin() is not read from an empty set.
  EXPECT_TRUE(requested.empty()) << *requested.begin();
  EXPECT_EQ(data.at("verdict"), "values") << "it opens at the first difference";
}

}  // namespace
