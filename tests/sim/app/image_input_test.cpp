// Images that are not fit to be read, given to boardsim as IMAGE or as a --compare reference: each
// is refused before it is read, on one line with status 2, at once and in bounded memory.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"
#include "synthetic_image.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far below the gigabytes a run that read such a file whole would hold, well above what the
// sanitizer build needs for two simulators.
constexpr long kPeakRssBoundKb = 256 * 1024;
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{64} << 20;

// The bytes of a valid image that idles at once.
std::string idle_image_bytes() {
  const std::vector<std::uint8_t> elf =
      sim_test::elf_file(sim_test::flash_bytes(sim_test::Code().branch_to_self()));
  return std::string(elf.begin(), elf.end());
}

// That image grown to `size` bytes with a hole (no disk space taken).
void write_image(const std::string& path, std::uint64_t size) {
  std::ofstream(path, std::ios::binary) << idle_image_bytes();
  fs::resize_file(path, size);
}

TEST(ImageInput, RefusedBeforeItIsReadOnOneLine) {
  ::signal(SIGPIPE, SIG_IGN);
  const test_support::ScratchDir scratch("boardsim_image_input");
  const std::string huge = scratch.path("huge.elf");
  const std::string over = scratch.path("over.elf");
  const std::string at_limit = scratch.path("at_limit.elf");
  write_image(huge, std::uint64_t{3} << 30);
  write_image(over, kMaxImageBytes + 1);
  write_image(at_limit, kMaxImageBytes);
  const std::string fifo = scratch.path("image.fifo");
  ::mkfifo(fifo.c_str(), 0600);  // nothing ever writes it: reading it would wait for ever
  const std::string run_image = test_support::image_path("trio-white");
  const std::string not_regular = ": is not a regular file (an image is read from a file)";
  const std::string too_large = " bytes, larger than any image (at most 64 MB)";

  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string line;  // the one line on stderr after "boardsim: " (none: stderr stays empty)
    std::function<std::unique_ptr<test_support::FifoWriter>()> writer = nullptr;
  };
  const Row rows[] = {
      {"a character device", {"/dev/zero"}, 2, "/dev/zero" + not_regular},
      {"a FIFO", {fifo}, 2, fifo + not_regular},
      {"a file of 3 GB that starts as an image", {huge}, 2, huge + ": is 3221225472" + too_large},
      {"one byte over the limit", {over}, 2, over + ": is 67108865" + too_large},
      {"exactly at the limit", {"--board", "trio", at_limit}, 0, ""},
      {"an empty name", {""}, 2, "IMAGE: an empty file name"},
      {"a reference image of 3 GB",
       {"--compare", huge, run_image},
       2,
       huge + ": is 3221225472" + too_large},
      {"a reference image through a FIFO",
       {"--compare", scratch.path("reference.fifo"), run_image},
       2,
       scratch.path("reference.fifo") + not_regular,
       [&] {
         return std::make_unique<test_support::FifoWriter>(scratch.path("reference.fifo"),
                                                           idle_image_bytes());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto writer = row.writer ? row.writer() : nullptr;
    std::vector<std::string> args = {"--batch"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    const test_support::BoardsimRun r = test_support::run_boardsim(BOARDSIM, args, scratch, 60s);
    ASSERT_TRUE(r.status) << "no end within a minute";
    EXPECT_EQ(*r.status, row.status) << r.out << r.err;
    EXPECT_EQ(r.err, row.line.empty() ? "" : "boardsim: " + row.line + "\n");
    EXPECT_LT(r.peak_rss_kb, kPeakRssBoundKb);
  }
}

}  // namespace
