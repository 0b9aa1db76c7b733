// boardsim --timeline: a picture at the end of the run, or one line on stderr before it.
#include <gtest/gtest.h>

#include <filesystem>

#include "../gdb/child_process.h"
#include "png_reader.h"
#include "view/strip_view.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kImage = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";

class BoardsimTimeline : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kImage)) GTEST_SKIP() << "trio-effects is not built: " << kImage;
    dir_ = fs::temp_directory_path() / ("boardsim_timeline_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Runs boardsim for 30 frames with --timeline `picture`; returns the exit status.
  std::optional<int> run(const std::string& picture) {
    ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--frames", "30", "--timeline", picture, kImage},
                          path("out"), path("err"));
    return boardsim.wait(120s);
  }
  fs::path dir_;
};

TEST_F(BoardsimTimeline, WritesThePictureNamed) {
  for (const char* name : {"run.png", "run.svg"}) {
    ASSERT_EQ(run(path(name)), 0) << read_text(path("err"));
    std::string text = read_text(path(name));
    ASSERT_GT(text.size(), 100u) << name;
    if (fs::path(name).extension() == ".png") {
      EXPECT_EQ(text.substr(1, 3), "PNG");
    } else {
      EXPECT_NE(text.find("<svg"), std::string::npos);
    }
  }
}

TEST_F(BoardsimTimeline, TrioWhiteShowsItsWhiteFrame) {
  const std::string white_image = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-white.elf";
  ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--timeline", path("white.png"), white_image}, path("out"),
                        path("err"));
  ASSERT_EQ(boardsim.wait(60s), 0) << read_text(path("err"));
  PngReader png(path("white.png"));
  ASSERT_TRUE(png.ok());
  const std::array<std::uint8_t, 3> white{view::to_screen(4000), view::to_screen(4000), view::to_screen(4000)};
  int lit = 0;
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) lit += png.at(x, y) == white;
  EXPECT_GE(lit, 16 * 12 * 12) << "all 16 rows white over at least 12 pixels";
}

TEST_F(BoardsimTimeline, BadDestinationIsOneLineBeforeTheRun) {
  const struct {
    std::string picture;
    std::string mentions;
  } cases[] = {{path("run.jpg"), ".jpg"}, {"/nonexistent-dir/run.png", "/nonexistent-dir/run.png"}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.picture), 2) << c.picture;
    std::string err = read_text(path("err"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_EQ(read_text(path("out")), "") << "no run, no summary";
  }
}

}  // namespace
