// boardsim --html: a destination that cannot take a page is one line on stderr before any run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "child_process.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildProcess;
using test_support::read_text;
using namespace std::chrono_literals;

// Gives boardsim two --html destinations it must refuse, a .png name and a folder that does not
// exist, and expects exit status 2, a message that names the trouble, and nothing on stdout.
TEST(BoardsimHtml, BadDestinationIsOneLineBeforeTheRun) {
  const std::string image = test_support::image_path("trio-effects");
  ASSERT_TRUE(fs::exists(image)) << "trio-effects is not built: " << image;
  // The process id keeps test processes that run at the same time out of each other's folder.
  const fs::path dir =
      fs::temp_directory_path() / ("boardsim_html_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    std::string page;
    std::string mentions;
  } cases[] = {{(dir / "show.png").string(), ".png"},
               {"/nonexistent-dir/show.html", "/nonexistent-dir/show.html"}};
  for (const auto& c : cases) {
    ChildProcess boardsim({BOARDSIM_PROGRAM, "--batch", "--frames", "30", "--html", c.page, image},
                          (dir / "out").string(), (dir / "err").string());
    EXPECT_EQ(boardsim.wait(120s), 2) << c.page;
    const std::string err = read_text((dir / "err").string());
    // Counting newlines rules out both a longer report and silence.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_EQ(read_text((dir / "out").string()), "") << "no run, no summary";
  }
  fs::remove_all(dir);
}

}  // namespace
