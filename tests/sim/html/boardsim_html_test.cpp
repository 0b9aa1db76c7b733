// boardsim --html: a destination that cannot take a page is one line on stderr before any run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "../gdb/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(BoardsimHtml, BadDestinationIsOneLineBeforeTheRun) {
  const std::string image = std::string(FIRMWARE_OUTPUT_DIR) + "/trio-effects.elf";
  if (!fs::exists(image)) GTEST_SKIP() << "trio-effects is not built: " << image;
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
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.mentions), std::string::npos) << err;
    EXPECT_EQ(read_text((dir / "out").string()), "") << "no run, no summary";
  }
  fs::remove_all(dir);
}

}  // namespace
