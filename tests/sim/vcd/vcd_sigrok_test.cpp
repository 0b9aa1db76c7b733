// The writer's output read back by sigrok-cli's VCD importer and decoded with its SPI decoder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command.h"
#include "vcd/vcd_writer.h"

namespace {

enum Wire : std::size_t { kData, kShiftClock, kLatch, kBlank };
constexpr std::uint64_t kStepNs = 40;  // a multiple of the importer's downsample factor
constexpr int kWordBits = 12;


// Shifts each frame's words most significant bit first, one bit per rising shift-clock edge,
// then pulses the latch (the decoder's chip select, so each frame is its own transfer) and the
// blank line. The data line gets its first level at time 0, so the first bit exists only as an
// initial value.
void write_frames(vcd::VcdWriter& w, const std::vector<std::vector<unsigned>>& frames) {
  std::uint64_t t = 0;
  w.change(t, kBlank, true);
  for (const auto& frame : frames) {
    for (unsigned word : frame) {
      for (int bit = kWordBits - 1; bit >= 0; --bit) {
        w.change(t, kData, ((word >> bit) & 1u) != 0);
        w.change(t += kStepNs, kShiftClock, true);
        w.change(t += kStepNs, kShiftClock, false);
        t += kStepNs;
      }
    }
    w.change(t, kBlank, false);
    w.change(t += kStepNs, kLatch, true);
    w.change(t += kStepNs, kLatch, false);
    w.change(t += kStepNs, kBlank, true);
    t += kStepNs;
  }
  w.finish(t + kStepNs);
}

// Words from lines such as "spi-1: A5C".
std::vector<unsigned> decoded_words(const std::string& output) {
  std::vector<unsigned> words;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const auto colon = line.find(": ");
    if (line.rfind("spi", 0) != 0 || colon == std::string::npos) continue;
    words.push_back(static_cast<unsigned>(std::stoul(line.substr(colon + 2), nullptr, 16)));
  }
  return words;
}

TEST(VcdSigrok, SpiDecoderReadsBackTheShiftedWords) {
  const CommandResult which = run("command -v sigrok-cli");
  ASSERT_EQ(which.status, 0) << "sigrok-cli is not installed; scripts/bootstrap.sh installs it";

  const std::vector<std::vector<unsigned>> frames = {
      {0xA5C, 0x000, 0xFFF, 0x001},
      {0x800, 0x5A3, 0x7FF},
  };
  const auto path = std::filesystem::path(::testing::TempDir()) /
                    ("vcd_sigrok_test_" + std::to_string(::getpid()) + ".vcd");
  {
    std::ofstream file(path);
    ASSERT_TRUE(file) << path;
    vcd::VcdWriter w(file, {"data", "shift_clock", "latch", "blank"}, "chain");
    write_frames(w, frames);
  }

  const CommandResult decode = run("sigrok-cli -i '" + path.string() +
                                   "' -I vcd:downsample=4"
                                   " -P spi:clk=shift_clock:mosi=data:cs=latch:wordsize=12"
                                   " -A spi=mosi-data");
  std::filesystem::remove(path);
  ASSERT_EQ(decode.status, 0) << decode.output;

  std::vector<unsigned> expected;
  for (const auto& frame : frames) expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(decoded_words(decode.output), expected) << decode.output;
}

// The README's way into PulseView: boardsim's VCD converted to a sigrok session file, which
// sigrok-cli reads back and decodes into the frames boardsim logged (trio-white: a dot-correction
// frame of 6-bit values, two to a 12-bit word, then a grayscale frame).
TEST(VcdSigrok, ASessionFileFromBoardsimsDumpDecodesToItsFrames) {
  const auto dir =
      std::filesystem::path(::testing::TempDir()) / ("vcd_sigrok_sr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string vcd = (dir / "leds.vcd").string(), sr = (dir / "leds.sr").string(),
                    log = (dir / "frames.jsonl").string();
  const CommandResult sim =
      run(std::string(BOARDSIM_PROGRAM) + " --batch --frames 2 --vcd " + vcd + " --frames-out " +
          log + " " + FIRMWARE_OUTPUT_DIR + "/trio-white.elf");
  ASSERT_EQ(sim.status, 0) << sim.output;
  const CommandResult convert = run("sigrok-cli -i " + vcd + " -I vcd:downsample=250 -o " + sr);
  ASSERT_EQ(convert.status, 0) << convert.output;
  const CommandResult decode =
      run("sigrok-cli -i " + sr +
          " -P spi:clk=shift_clock:mosi=data:cs=latch:wordsize=12 -A spi=mosi-data");
  ASSERT_EQ(decode.status, 0) << decode.output;

  // The frames' values from the log, as the link shifts them: 12-bit words, the last channel first.
  std::vector<unsigned> expected;
  std::ifstream frames(log);
  for (std::string line; std::getline(frames, line);) {
    const auto open = line.find("\"values\":[") + 10, close = line.find(']', open);
    std::vector<unsigned> values;
    std::istringstream list(line.substr(open, close - open));
    for (std::string v; std::getline(list, v, ',');)
      values.push_back(static_cast<unsigned>(std::stoul(v)));
    const bool dot_correction = line.find("\"kind\":\"dc\"") != std::string::npos;
    for (std::size_t i = values.size(); i > 0; i -= dot_correction ? 2 : 1)
      expected.push_back(dot_correction ? values[i - 1] << 6 | values[i - 2] : values[i - 1]);
  }
  ASSERT_EQ(expected.size(), 24u + 48u);
  EXPECT_EQ(decoded_words(decode.output), expected) << decode.output;
  std::filesystem::remove_all(dir);
}

}  // namespace
