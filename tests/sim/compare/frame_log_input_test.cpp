// Frame logs that are not fit to compare with, given to boardsim --compare: each gets its one
// outcome (one line naming file and line, status 2, or the difference it holds), at once and in
// bounded memory, whatever its size; and logs read as a stream (FIFO, standard input) compare as
// from a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardsim_run.h"
#include "gzip_text.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using namespace std::chrono_literals;
using test_support::gzip;
using test_support::read_lines;

// Far below what a reader that held a whole bomb or device would reach, well above what the
// sanitizer build needs for a run.
constexpr long kPeakRssBoundKb = 256 * 1024;

// A gzip stream of `megabytes` MB of one character and no newline, in a few MB: one megabyte
// compressed after a full flush refers to nothing before it, so its bytes repeat as often as
// wanted. The stream is never finished: a reader that got to its end would have read it all.
std::string gzip_bomb(std::size_t megabytes) {
  const std::string block(1 << 20, 'a');
  z_stream z;
  test_support::start_gzip(z);
  // The gzip header and the first megabyte, then the megabyte that repeats.
  std::string bomb = test_support::deflate_more(z, block, Z_FULL_FLUSH);
  const std::string repeat = test_support::deflate_more(z, block, Z_FULL_FLUSH);
  deflateEnd(&z);
  for (std::size_t i = 1; i < megabytes; ++i) bomb += repeat;
  return bomb;
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// `line` with `from` (its first occurrence) replaced by `to`.
std::string replaced(std::string line, const std::string& from, const std::string& to) {
  const std::size_t at = line.find(from);
  return at == std::string::npos ? line : line.replace(at, from.size(), to);
}

// The 1-based byte of `line` where `part` starts.
std::string byte_of(const std::string& line, const std::string& part) {
  return std::to_string(line.find(part) + 1);
}

TEST(FrameLogInput, EachHostileLogGetsItsOneOutcome) {
  ::signal(SIGPIPE, SIG_IGN);
  const test_support::ScratchDir scratch("boardsim_frame_log_input");
  const std::string image = test_support::image_path("trio-white");
  const std::string recorded = scratch.path("white.jsonl");
  ASSERT_EQ(test_support::run_boardsim(BOARDSIM, {"--batch", "--frames-out", recorded, image},
                                       scratch, 120s)
                .status,
            0);
  const std::vector<std::string> white = read_lines(recorded);
  ASSERT_EQ(white.size(), 2u);
  const std::string log = white[0] + "\n" + white[1] + "\n";
  const std::string first = white[0];
  const std::uint64_t first_cycle = std::stoull(first.substr(first.find("\"cycle\":") + 8));

  const std::string ref = scratch.path("ref.jsonl");
  const std::string ref_gz = scratch.path("ref.jsonl.gz");
  const std::string fifo = scratch.path("ref.fifo");
  const std::string nested =
      replaced(first, "\"values\":[", "\"values\":" + std::string(100'000, '['));
  const std::string with_nul = replaced(first, "\"effect\":\"", std::string("\"effect\":\"\0", 11));
  const std::string not_utf8 = replaced(first, "\"effect\":\"", "\"effect\":\"\xff");
  const std::string long_kind =
      replaced(first, "\"kind\":\"dc\"", "\"kind\":\"" + std::string(100'000, 'k') + "\"");
  const std::string near_wrap =
      replaced(first, "\"cycle\":" + std::to_string(first_cycle), "\"cycle\":18446744073709551615");
  const std::string too_long = " a line longer than 256 KB (a frame takes under 1 KB)";

  struct Row {
    const char* name;
    std::string reference;  // given to --compare
    std::string content;    // written to it first, unless it is a FIFO or a device
    std::vector<std::string> options;
    int status;
    std::string err;     // the one line on stderr after "boardsim: " (none: stderr stays empty)
    std::string out;     // a part of stdout
    bool fifo = false;   // `content` comes through a FIFO at `reference`
    bool stdin = false;  // `content` is standard input, as a file
  };
  // clang-format off
  const Row rows[] = {
      {"a line over the limit", ref, first + "\n" + std::string(300'000, 'x'), {}, 2, ref + ":2:" + too_long, ""},
      {"a gzip bomb: 5 GB of one character, no newline", ref_gz, gzip_bomb(5 * 1024), {}, 2, ref_gz + ":1:" + too_long, ""},
      {"a device that never ends", "/dev/zero", "", {}, 2, "/dev/zero:1:" + too_long, ""},
      {"a NUL byte", ref, with_nul + "\n", {}, 2, ref + ":1: a NUL byte (byte " + byte_of(with_nul, std::string(1, '\0')) + ")", ""},
      {"bytes that are not UTF-8", ref, not_utf8 + "\n", {}, 2, ref + ":1: not UTF-8 (byte " + byte_of(not_utf8, "\xff") + ")", ""},
      {"values nested 100000 deep", ref, nested + "\n", {}, 2,
       ref + ":1: nested deeper than 32 levels (byte " + std::to_string(nested.find("[[") + 32) + ")", ""},
      {"a number beyond any double", ref, replaced(first, "\"time_s\":", "\"time_s\":1e400,\"was\":") + "\n", {}, 2,
       ref + ":1: the number 1e400 in field \"time_s\" is out of range", ""},
      {"a negative time", ref, replaced(first, "\"time_s\":", "\"time_s\":-1,\"was\":") + "\n", {}, 2,
       ref + ":1: field \"time_s\" is -1, not a time (seconds from 0)", ""},
      {"a long text where the kind belongs", ref, long_kind + "\n", {}, 2,
       ref + ":1: field \"kind\" is \"" + std::string(40, 'k') + "...\", not \"dc\" or \"gs\"", ""},
      {"data after the end of the gzip stream", ref_gz, gzip(log) + "garbage", {}, 2,
       ref_gz + ":3: the gzip stream is damaged (data after its end)", ""},
      {"a cycle near 2^64", ref, near_wrap + "\n" + white[1] + "\n", {"--compare-timing"}, 4, "",
       "  timing:  latched " + std::to_string(18446744073709551615ull - first_cycle) + " cycles earlier than the reference"},
      {"an empty name", "", "", {}, 2, "--compare: an empty file name", ""},
      {"a plain log through a FIFO", fifo, log, {"--compare-timing"}, 0, "", ": 2 frames equal", true},
      {"a gzip log through a FIFO", fifo, gzip(log), {"--compare-timing"}, 0, "", ": 2 frames equal", true},
      {"a gzip log on standard input", "/dev/stdin", gzip(log), {"--compare-timing"}, 0, "", ": 2 frames equal", false, true},
      {"a gzip log in two members", ref_gz, gzip(white[0] + "\n") + gzip(white[1] + "\n"), {"--compare-timing"}, 0, "",
       ": 2 frames equal"},
  };
  // clang-format on
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<test_support::FifoWriter> writer;
    std::string in = "/dev/null";
    if (row.fifo)
      writer = std::make_unique<test_support::FifoWriter>(row.reference, row.content);
    else if (row.stdin)
      write_file(in = scratch.path("stdin"), row.content);
    else if (!row.reference.empty() && row.reference.rfind("/dev/", 0) != 0)
      write_file(row.reference, row.content);
    std::vector<std::string> args = {"--batch", "--compare", row.reference};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back(image);
    const test_support::BoardsimRun r =
        test_support::run_boardsim(BOARDSIM, args, scratch, 60s, in);
    ASSERT_TRUE(r.status) << "no end within a minute";
    EXPECT_EQ(*r.status, row.status) << r.out << r.err;
    EXPECT_EQ(r.err, row.err.empty() ? "" : "boardsim: " + row.err + "\n");
    EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
    EXPECT_LT(r.peak_rss_kb, kPeakRssBoundKb);
  }
}

}  // namespace
