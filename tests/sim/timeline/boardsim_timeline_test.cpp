// boardsim --timeline: a picture at the end of the run, or one line on stderr before it.
#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "images.h"
#include "scratch_dir.h"
#include "png_reader.h"
#include "view/strip_view.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test_support::read_text;

const std::string kImage = test_support::image_path("trio-effects");

class BoardsimTimeline : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(fs::exists(kImage)) << kImage << " is not built"; }
  std::string path(const std::string& name) const { return scratch_.path(name); }

  // Runs boardsim for 30 frames with --timeline `picture`; returns the exit status.
  std::optional<int> run(const std::string& picture) {
    test_support::ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--frames", "30", "--timeline", picture, kImage},
                          path("out"), path("err"));
    // An empty optional compares unequal to every number, so a caller expecting 0 or 2 fails on a
    // missing status as it does on a wrong one.
    return boardsim.wait(120s);
  }
  // GoogleTest builds a new fixture for each test, so this object is not shared between tests;
  // runs within one test use the same out and err paths.
  test_support::ScratchDir scratch_{"boardsim_timeline_test"};
};

TEST_F(BoardsimTimeline, WritesThePictureNamed) {
  for (const char* name : {"run.png", "run.svg"}) {
    ASSERT_EQ(run(path(name)), 0) << read_text(path("err"));
    std::string text = read_text(path(name));
    ASSERT_GT(text.size(), 100u) << name;
    if (fs::path(name).extension() == ".png") {
      // A PNG signature starts with the byte 0x89, so the letters are compared from index 1.
      EXPECT_EQ(text.substr(1, 3), "PNG");
    } else {
      EXPECT_NE(text.find("<svg"), std::string::npos);
    }
  }
}

TEST_F(BoardsimTimeline, TrioWhiteShowsItsWhiteFrame) {
  const std::string white_image = test_support::image_path("trio-white");
  test_support::ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--timeline", path("white.png"), white_image}, path("out"),
                        path("err"));
  ASSERT_EQ(boardsim.wait(60s), 0) << read_text(path("err"));
  PngReader png(path("white.png"));
  ASSERT_TRUE(png.ok());
  // The expected colour goes through view::to_screen, and the match is exact, so blended edge
  // pixels of another shade do not count.
  const std::array<std::uint8_t, 3> white{view::to_screen(4000), view::to_screen(4000), view::to_screen(4000)};
  int lit = 0;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) lit += png.at(x, y) == white;
  // 16 * 12 * 12 is 2304 pixels. The count runs over the whole picture, so it does not depend on
  // where the plot lies.
  EXPECT_GE(lit, 16 * 12 * 12) << "all 16 rows white over at least 12 pixels";
}

TEST_F(BoardsimTimeline, BadDestinationIsOneLineBeforeTheRun) {
  const struct {
    std::string picture;
    // Text the error line must contain: the rejected ending for a bad type, the full path for a
    // directory that is not there.
    std::string mentions;
  } cases[] = {{path("run.jpg"), ".jpg"}, {"/nonexistent-dir/run.png", "/nonexistent-dir/run.png"}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.picture), 2) << c.picture;
    std::string err = read_text(path("err"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    // Empty stdout is what shows that the destination was refused before the 30 frames were
    // simulated.
    EXPECT_EQ(read_text(path("out")), "") << "no run, no summary";
  }
}

}  // namespace
