// The web player in headless Chromium: pages that boardsim wrote for real runs show the frame log's
// colours at the moments they are opened at, load nothing beyond themselves, and play at their
// pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "../timeline/png_reader.h"
#include "headless_chromium.h"
#include "sim/board/board_profile.h"
#include "view/strip_view.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::read_lines;
using headless::body_data;
using test_support::read_text;

// One record of the log. The index is the number boardsim gave the frame, not its place in
// ShowRun::frames, where frames of other kinds are left out; what the page shows as data-frame is
// therefore compared with this field and not with a position.
struct LoggedFrame {
  std::uint64_t index = 0;
  double time_s = 0;
  bool grayscale = false;
  std::vector<int> values;
  std::string effect;
};

// One line of boardsim's --frames-out log.
LoggedFrame parse_frame(const std::string& line) {
  // Gives the position just past a key, where its value starts. The numbers below need no end
  // position, because stoull and stod stop at the first character that cannot belong to the
  // number.
  auto after = [&](const std::string& key) { return line.find(key) + key.size(); };
  LoggedFrame f;
  f.index = std::stoull(line.substr(after("\"index\":")));
  f.time_s = std::stod(line.substr(after("\"time_s\":")));
  // Two characters decide: a kind that starts with gs is grayscale, and a record of another kind
  // is later dropped by SetUpTestSuite.
  f.grayscale = line.compare(after("\"kind\":\""), 2, "gs") == 0;
  // The list ends at the first closing bracket of the whole line, so no other array may close
  // before this one. For "values":[0,12,4000] the text taken is 0,12,4000, which the loop splits
  // at the commas into three integers.
  std::stringstream values(
      line.substr(after("\"values\":["), line.find(']') - after("\"values\":[")));
  for (std::string v; std::getline(values, v, ',');) f.values.push_back(std::stoi(v));
  // The name runs to the last quote of the line, not to the next one, so effect has to be the last
  // string of the record.
  const std::size_t effect = after("\"effect\":\"");
  f.effect = line.substr(effect, line.rfind('"') - effect);
  return f;
}

// A run of one image: its page and its frame log (grayscale frames only, as the page shows them).
struct ShowRun {
  sim::BoardKind board;
  std::string page;
  std::vector<LoggedFrame> frames;
  double end_s = 0;  // the last frame is held until here

  // The position of the frame on show at time t: upper_bound finds the first frame that starts
  // after t, and the one before it is still standing. With frames at 0, 0.5 and 1.0 s, t = 0.5
  // finds position 2 and returns 1, so a frame counts from its very start. The frames must be in
  // time order and t must not lie before the first, or the subtraction wraps round.
  std::size_t frame_at(double t) const {
    auto later = std::upper_bound(frames.begin(), frames.end(), t,
                                  [](double v, const LoggedFrame& f) { return v < f.time_s; });
    return static_cast<std::size_t>(later - frames.begin()) - 1;
  }
  // A frame stands until the next one starts; the last has no successor and ends with the run.
  double frame_end(std::size_t i) const {
    return i + 1 < frames.size() ? frames[i + 1].time_s : end_s;
  }
  // Returns frames.size() when no frame matches, so callers check the result against the size
  // before they index with it.
  std::size_t first_of(const std::function<bool(const LoggedFrame&)>& wanted) const {
    return static_cast<std::size_t>(std::find_if(frames.begin(), frames.end(), wanted) -
                                    frames.begin());
  }
};

// The simulator runs once per image for the whole suite, and the tests share the results
// read-only. Browser output goes to fixed names in the shared folder, such as dom.html and
// chromium.err, so it has to be read before the next run overwrites it.
class PlayerInBrowser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process number in the name keeps test processes that run side by side out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("player_browser_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    chromium_ = headless::find_chromium();
    for (auto [name, board] : {std::pair{"trio-effects", sim::BoardKind::kTrio},
                               {"single-breath", sim::BoardKind::kSingle}}) {
      const std::string image = test_support::image_path(name);
      if (!fs::exists(image)) continue;  // SetUp fails the tests on the missing run
      ShowRun run{board, (dir_ / (std::string(name) + ".html")).string(), {}, 0};
      const std::string log = (dir_ / (std::string(name) + ".jsonl")).string();
      // Page and log come from one and the same process, so they describe the same run and can be
      // compared frame by frame.
      ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--passes", "1", "--html", run.page,
                             "--frames-out", log, image},
                            (dir_ / "boardsim.out").string(), (dir_ / "boardsim.err").string());
      // A failed or overlong run leaves no entry in runs_; SetUp then reports the image by name,
      // and the loop still goes on to the other one.
      if (boardsim.wait(300s) != 0) continue;
      for (const std::string& line : read_lines(log)) {
        LoggedFrame f = parse_frame(line);
        if (f.grayscale) run.frames.push_back(std::move(f));
      }
      // The run's length, from boardsim's summary: the last frame is held until then.
      const std::string out = read_text((dir_ / "boardsim.out").string());
      // The label is 16 characters long, its trailing space included, so the number starts at once
      // after it. Without the label end_s stays 0.
      const std::size_t at = out.find("simulated time: ");
      if (at != std::string::npos) run.end_s = std::stod(out.substr(at + 16));
      // Entered last, when frames and length are complete, so an entry in runs_ means that
      // boardsim finished with status 0.
      runs_->emplace(name, std::move(run));
    }
  }
  static void TearDownTestSuite() {
    runs_->clear();
    fs::remove_all(dir_);
  }
  // A fatal failure here makes GoogleTest skip the test body, so the tests may call run() without
  // checking that the entry exists; at() would throw on a missing one.
  void SetUp() override {
    ASSERT_FALSE(chromium_.empty())
        << "chromium is not installed (scripts/bootstrap.sh installs it)";
    for (const char* name : {"trio-effects", "single-breath"})
      ASSERT_TRUE(runs_->count(name)) << name << " is not built or boardsim did not run it";
  }
  static const ShowRun& run(const std::string& name) { return runs_->at(name); }
  static std::string url(const std::string& page, const std::string& fragment) {
    return "file://" + page + fragment;
  }
  // Opens the page, lets its scripts run and returns the data-* attributes the player left on the
  // body. A browser failure is recorded without stopping the caller. Reading a missing attribute
  // with [] gives an empty string, which then fails the comparison, or throws in stod.
  static std::map<std::string, std::string> query(const std::string& url,
                                                  std::vector<std::string> flags = {}) {
    flags.push_back("--dump-dom");
    const std::string dom = (dir_ / "dom.html").string();
    headless::Chromium browser(chromium_, dir_);
    EXPECT_EQ(browser.run(flags, url, dom), 0) << read_text((dir_ / "chromium.err").string());
    return body_data(read_text(dom));
  }

  static inline fs::path dir_;
  static inline std::string chromium_;
  static inline std::unique_ptr<std::map<std::string, ShowRun>> runs_ =
      std::make_unique<std::map<std::string, ShowRun>>();
};

// Checks each moment twice over: what the player says it shows, from the dumped DOM, and what it
// paints, from the pixels of a screenshot at the cell positions that DOM names.
TEST_F(PlayerInBrowser, LedCellsShowTheFrameLogColoursAtTheMomentOpened) {
  // Finds the frame of an effect in which one channel is highest. The size of the list stands for
  // "none yet" and is tested before best is used as an index; the strict comparison keeps the
  // earliest of equal peaks.
  auto peak = [](const ShowRun& r, const std::string& effect, int channel_of_led0) {
    std::size_t best = r.frames.size();
    for (std::size_t i = 0; i < r.frames.size(); ++i)
      if (r.frames[i].effect == effect &&
          (best == r.frames.size() ||
           r.frames[i].values[static_cast<std::size_t>(channel_of_led0)] >
               r.frames[best].values[static_cast<std::size_t>(channel_of_led0)]))
        best = i;
    return best;
  };
  const struct {
    std::string run;
    std::string moment;
    std::function<std::size_t(const ShowRun&)> frame;
  } cases[] = {
      {"trio-effects", "the dark first frame", [](const ShowRun&) { return std::size_t{0}; }},
      {"trio-effects", "the peak of the red breath",
       [&](const ShowRun& r) { return peak(r, "breath_fresh_Red", 0); }},
      {"trio-effects", "a chase step",
       [](const ShowRun& r) {
         // Two frames past the first of the chase. If the effect is absent this is size + 2, which
         // the ASSERT_LT in the loop below still catches.
         return r.first_of([](const LoggedFrame& f) { return f.effect == "ChasingEffect_Red"; }) +
                2;
       }},
      {"trio-effects", "the steady blue of the colour-changing breath",
       [](const ShowRun& r) {
         // Channels 0, 16 and 32 are tested together, so frames in which the breath still mixes
         // colours are passed over and the first purely blue one is taken.
         return r.first_of([](const LoggedFrame& f) {
           return f.effect == "breath_fresh_BreathingWithCorlorChanging" && f.values[0] == 0 &&
                  f.values[16] == 0 && f.values[32] > 0;
         });
       }},
      {"single-breath", "the peak of the breath",
       [&](const ShowRun& r) { return peak(r, "breath_fresh", 0); }},
      {"single-breath", "the dark hold at the end of the breath",
       [](const ShowRun& r) { return r.frames.size() - 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run + ": " + c.moment);
    const ShowRun& r = run(c.run);
    const std::size_t i = c.frame(r);
    ASSERT_LT(i, r.frames.size());
    const LoggedFrame& expected = r.frames[i];
    // The middle of the frame's time on show, as far as possible from both neighbours: a frame
    // from 0.50 to 0.54 s is opened at 0.52. Rounding in the link then cannot land on the frame
    // before or after.
    const double t = (expected.time_s + r.frame_end(i)) / 2;
    const std::string at = url(r.page, "#t=" + std::to_string(t));

    std::map<std::string, std::string> data = query(at);
    EXPECT_EQ(data["frame"], std::to_string(expected.index));
    EXPECT_EQ(data["effect"], expected.effect);
    EXPECT_EQ(data["playing"], "false");
    // std::to_string writes six decimals, so the link may differ from t by half a millionth of a
    // second; the tolerance covers that.
    ASSERT_NEAR(std::stod(data["time"]), t, 1e-6);

    const std::string shot = (dir_ / "shot.png").string();
    // A second browser run for the same link. Both use the default window size and one device
    // pixel per CSS pixel, so the cell positions from the DOM run are pixel positions in this
    // picture.
    headless::Chromium browser(chromium_, dir_);
    ASSERT_EQ(browser.run({"--screenshot=" + shot}, at, (dir_ / "shot.out").string()), 0);
    PngReader picture(shot);
    ASSERT_TRUE(picture.ok());
    const std::vector<sim::Rgb> leds = sim::profile(r.board).colours(expected.values);
    std::stringstream cells(data["cells"]);
    std::size_t led = 0;
    // Cells are separated by spaces and written as x,y. For 120,85 the first stoi stops at the
    // comma and gives 120, the second starts after it and gives 85.
    for (std::string cell; cells >> cell; ++led) {
      // Stops at a surplus cell before leds is indexed past its end; too few cells are caught by
      // the count after the loop.
      ASSERT_LT(led, leds.size());
      const int x = std::stoi(cell), y = std::stoi(cell.substr(cell.find(',') + 1));
      ASSERT_TRUE(x >= 0 && y >= 0 && x < picture.width() && y < picture.height()) << cell;
      const std::array<std::uint8_t, 3> seen = picture.at(x, y);
      const int want[3] = {leds[led].r, leds[led].g, leds[led].b};
      // The log holds the board's own levels, so they go through to_screen before they are
      // compared with the pixel. One step of difference is allowed for rounding.
      for (int k = 0; k < 3; ++k)
        EXPECT_LE(std::abs(seen[static_cast<std::size_t>(k)] -
                           view::to_screen(static_cast<std::uint16_t>(want[k]))),
                  1)
            << "LED " << led << " channel " << k << " at " << cell;
    }
    EXPECT_EQ(led, leds.size()) << "one cell per LED";
  }
}

// The scrubber's effect names, each in full or (at the right edge) at least 60 pixels of it, none
// crossed by a mark or over another, and the page no wider than the window, from 600 pixels up.
TEST_F(PlayerInBrowser, EffectNamesAreUncrossedAndThePageFitsFrom600Pixels) {
  struct Box {
    int left, top, right, bottom;
  };
  // Reads a list of boxes such as 12,5,90,20 separated by spaces. A word that is no box matches no
  // number, so the -1 values stay, and a negative left edge is what marks a hidden name below. It
  // still takes a place in the list, which keeps positions in step with the marks.
  const auto boxes = [](const std::string& list) {
    std::vector<Box> out;
    std::istringstream in(list);
    for (std::string item; in >> item;) {
      Box b{-1, -1, -1, -1};  // "none": a name left to its tooltip
      std::sscanf(item.c_str(), "%d,%d,%d,%d", &b.left, &b.top, &b.right, &b.bottom);
      out.push_back(b);
    }
    return out;
  };
  for (const char* page : {"trio-effects", "single-breath"}) {
    for (int width : {600, 1100}) {
      SCOPED_TRACE(std::string(page) + " at " + std::to_string(width));
      const std::string dom = (dir_ / "dom.html").string();
      headless::Chromium browser(chromium_, dir_);
      ASSERT_EQ(browser.run({"--dump-dom"}, url(run(page).page, "#t=1"), dom, width, 600), 0);
      // The first entry of labels is cut off at the first space and must not be the word none.
      // Here at() is used, so a missing attribute throws and fails the test.
      const auto data = body_data(read_text(dom));
      // The last chases of trio-effects start a few pixels apart: names that find no place are
      // left to the marks' tooltips, but the well-spaced first ones all stand.
      EXPECT_EQ(data.at("labels").substr(0, data.at("labels").find(' ')).find("none"),
                std::string::npos);
      const std::vector<Box> labels = boxes(data.at("labels")), marks = boxes(data.at("marks"));
      // Label i and mark i belong to the same effect, and the loops index both lists with one
      // number, so the lengths must agree first.
      ASSERT_EQ(labels.size(), marks.size());
      ASSERT_FALSE(labels.empty());
      EXPECT_LE(std::stoi(data.at("page-width")), width);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        const Box& l = labels[i];
        if (l.left < 0) continue;
        EXPECT_GE(l.right - l.left, 60) << "label " << i << " is more than a stub";
        EXPECT_LE(l.right, width) << "label " << i;
        for (std::size_t j = 0; j < labels.size(); ++j) {
          // A name may touch the mark of its own effect, so that pair is left out.
          if (j == i) continue;
          const Box& m = marks[j];
          // A mark crosses when its left edge lies strictly inside the label and their heights
          // overlap. With a label from 20 to 100, a mark that starts at 100 only touches it and
          // passes, while one that starts at 99 fails.
          EXPECT_FALSE(m.left > l.left && m.left < l.right && m.top < l.bottom && m.bottom > l.top)
              << "the mark of effect " << j << " crosses label " << i;
          const Box& o = labels[j];
          // Checked after the mark and not before: a name left to its tooltip has no box to
          // overlap, but its mark is still drawn and must not cross label i.
          if (o.left < 0) continue;
          EXPECT_FALSE(o.left < l.right && o.right > l.left && o.top < l.bottom && o.bottom > l.top)
              << "labels " << i << " and " << j << " overlap";
        }
      }
    }
  }
}

TEST_F(PlayerInBrowser, LoadsNothingBeyondItself) {
  // A page that does ask for something shows that the log sees the page's requests.
  const std::string asking = (dir_ / "asking.html").string();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the browser opens it. The image's address lies in a block reserved for documentation.
  std::ofstream(asking) << "<!doctype html><img src=\"http://192.0.2.1/led.png\">";
  const struct {
    std::string page;
    std::size_t requests;
  } cases[] = {{run("trio-effects").page, 0}, {run("single-breath").page, 0}, {asking, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string log = (dir_ / "net.json").string();
    headless::Chromium browser(chromium_, dir_);
    ASSERT_EQ(browser.run({"--log-net-log=" + log, "--dump-dom"}, url(c.page, ""),
                          (dir_ / "dom.html").string()),
              0);
    // The requests a page starts carry its file:// origin; the browser's own carry other keys.
    std::set<std::string> requested;
    // The search works line by line, so it counts an event only if the key of the page and the URL
    // stand on the same line of the log. One request can show up in several events, and the set
    // counts its URL once.
    for (const std::string& line : read_lines(log)) {
      if (line.find("\"network_isolation_key\":\"file://") == std::string::npos) continue;
      const std::size_t at = line.find("\"url\":\"");
      if (at != std::string::npos)
        requested.insert(line.substr(at + 7, line.find('"', at + 7) - at - 7));
    }
    EXPECT_EQ(requested.size(), c.requests) << (requested.empty() ? "" : *requested.begin());
  }
  EXPECT_LT(fs::file_size(run("trio-effects").page), 2'000'000u)
      << "a trio-effects pass is compact";
}

TEST_F(PlayerInBrowser, KeysStepFramesAndPauseLeavesALinkToTheMoment) {
  // The page with a script after it that presses keys and notes what is on show after each.
  const ShowRun& r = run("trio-effects");
  const std::string driven = (dir_ / "driven.html").string();
  std::string page = read_text(r.page);
  // Inserted before the last closing body tag, so it runs after the player's own script has set up
  // its key handler. dispatchEvent returns only after the handlers have run, so the dataset read
  // next already reflects that key.
  page.insert(page.rfind("</body>"), R"(<script>
    const seen = [];
    for (const key of ["ArrowRight", "ArrowRight", "ArrowLeft", " ", " "]) {
      document.dispatchEvent(new KeyboardEvent("keydown", {key, bubbles: true, cancelable: true}));
      seen.push(document.body.dataset.frame + "/" + document.body.dataset.playing);
    }
    document.body.dataset.seen = seen.join(" ");
    document.body.dataset.link = location.hash;
  </script>)");
  std::ofstream(driven) << page;

  const std::size_t i =
      r.first_of([](const LoggedFrame& f) { return f.effect == "ChasingEffect_Green"; });
  // The keys step as far as two frames past the opening one, so that frame has to exist.
  ASSERT_LT(i + 2, r.frames.size());
  const double t = (r.frames[i].time_s + r.frame_end(i)) / 2;
  std::map<std::string, std::string> data = query(url(driven, "#t=" + std::to_string(t)));
  auto index = [&](std::size_t k) { return std::to_string(r.frames[k].index); };
  // Right, right and left end one frame past the opening one. The first space starts playing and
  // the second pauses at once, before the page has had time to move on, so the last three entries
  // name the same frame.
  EXPECT_EQ(data["seen"], index(i + 1) + "/false " + index(i + 2) + "/false " + index(i + 1) +
                              "/false " + index(i + 1) + "/true " + index(i + 1) + "/false");
  const std::string& link = data["link"];
  ASSERT_EQ(link.rfind("#t=", 0), 0u) << link;
  // Opened on the plain page, not the driven one, whose script would press the keys again and move
  // away from the frame.
  EXPECT_EQ(query(url(r.page, link))["frame"], index(i + 1))
      << "the link opens on the frame it was paused at";
}

TEST_F(PlayerInBrowser, PlaysAtItsSpeedInPageTime) {
  const ShowRun& r = run("trio-effects");
  for (double speed : {1.0, 4.0}) {
    SCOPED_TRACE("speed " + std::to_string(speed));
    char fragment[32];
    // The %g format writes whole speeds without decimals: #speed=1 and #speed=4. With no time in
    // the fragment the page starts playing by itself.
    std::snprintf(fragment, sizeof fragment, "#speed=%g", speed);
    // The budget is in milliseconds of the page's own clock, so how far the show gets does not
    // hang on the speed of the machine.
    std::map<std::string, std::string> data =
        query(url(r.page, fragment), {"--virtual-time-budget=2000"});
    ASSERT_EQ(data["playing"], "true");
    // data-since: the page time (ms) and show time (s) where this stretch of playing began.
    const std::string& since = data["since"];
    // The first stod stops at the comma, the second starts behind it: 16.5,0 gives a clock of 16.5
    // ms and a show time of 0 s.
    const double since_clock = std::stod(since),
                 since_time = std::stod(since.substr(since.find(',') + 1));
    EXPECT_EQ(since_time, 0.0) << "plays from the start";
    // From a start at 16.5 ms to a clock of 2016.5 ms this is 2.0 s of page time, which at speed 4
    // should show the moment 8.0 s.
    const double page_s = (std::stod(data["clock"]) - since_clock) / 1000;
    EXPECT_GE(page_s, 2.0 - 0.005) << "two seconds of page time passed";
    EXPECT_LE(page_s, 2.5);
    const double shown = std::stod(data["time"]);
    const std::size_t i = r.frame_at(speed * page_s);
    // The player may lag by as much as the frame due at that moment lasts, so that frame's length
    // is the tolerance.
    EXPECT_NEAR(shown, speed * page_s, r.frame_end(i) - r.frames[i].time_s) << "within one frame";
    // Uses the time the page reports, not the one computed above, so frame and time must agree
    // exactly even when the time is slightly off.
    EXPECT_EQ(data["frame"], std::to_string(r.frames[r.frame_at(shown)].index));
  }
}

}  // namespace
