// boardsim --inject as users run it: specs that cannot apply, the fault marked in every output,
// the same outputs from the same run, and sigrok's decoder reading the glitch off the VCD.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "boardsim_run.h"
#include "images.h"
#include "scratch_dir.h"

namespace {

using test_support::BoardsimRun;
using test_support::ScratchDir;

BoardsimRun boardsim(const std::vector<std::string>& args, const ScratchDir& scratch) {
  return test_support::run_boardsim(BOARDSIM, args, scratch, std::chrono::minutes(5));
}

struct BadSpec {
  const char* image;
  const char* fault;
  const char* message;  // after "boardsim: --inject FAULT: "
};

// A fault that cannot apply to the run is an input error before anything runs or is written (each
// after a good one, which does not hide it).
TEST(InjectCli, RefusesSpecsThatCannotApply) {
  const BadSpec cases[] = {
      {"trio-effects", "extra-egde:frame=1,bit=2", "no such fault 'extra-egde'; did you mean extra-edge?"},
      {"trio-effects", "glitch", "no such fault 'glitch' (stuck, extra-edge, missing-edge, flip-data, chain-break, brown-out, flip-memory)"},
      {"trio-effects", "stuck:line=dta,level=0,from=1s", "line=dta: no such line; did you mean data?"},
      {"duo-effects", "stuck:line=mode,level=0,from=1s", "the duo board has no mode line"},
      {"trio-effects", "stuck:line=data,level=0,from=1", "from=1: needs its unit (s, ms, us or cycles), e.g. from=2.5s"},
      {"trio-effects", "stuck:line=data,level=0,from=2s,until=1s", "until=1s: not after from=2s"},
      {"trio-effects", "stuck:line=data,level=2,from=1s", "level=2: is neither 0 nor 1"},
      {"trio-effects", "stuck:line=data,level=1,from=1s,until=20000000cycles",
       "until=20000000cycles: give it as from is given, both in time or both in cycles"},
      {"trio-effects", "extra-edge:frame=1,bti=2", "extra-edge has no key 'bti'; did you mean bit?"},
      {"trio-effects", "missing-edge:frame=1", "missing-edge needs bit=..."},
      {"trio-effects", "flip-data:frame=1,bit=2,bit=3", "bit given twice"},
      {"trio-effects", "flip-data:frame=1,bit=577", "bit=577: a frame on the trio board has at most 577 shift-clock edges (bits 0 to 576)"},
      {"trio-effects", "extra-edge:frame=50,bit=1", "frame=50: past the run's --frames limit (50, frames 0 to 49)"},
      {"trio-effects", "chain-break:after=3", "after=3: the trio board has 3 drivers; a break goes after driver 1 to 2"},
      {"single-breath", "chain-break:after=1", "the single board has one driver: no chain to break"},
      {"trio-effects", "brown-out:at=20s", "at=20 s: past the run's --seconds limit (10 s)"},
      {"trio-effects", "brown-out:at=1s,drivers=maybe", "drivers=maybe: is neither lose nor keep"},
      {"trio-effects", "flip-memory:symbol=color2pmw,bit=1,at=1s", "symbol=color2pmw: the image has no such symbol; did you mean color2pwm?"},
      {"trio-effects", "flip-memory:symbol=color2pwm+1024,bit=1,at=1s", "symbol=color2pwm+1024: past its 1024 bytes"},
      {"trio-effects", "flip-memory:address=0x30000000,bit=1,at=1s",
       "address 0x30000000: outside flash (0x00000000 to 0x0003FFFF) and SRAM (0x20000000 to 0x2000FFFF)"},
      {"trio-effects", "flip-memory:address=0x20000000,bit=8,at=1s", "bit=8: a byte's bits are 0 to 7"},
      {"trio-effects", "flip-memory:bit=1,at=1s", "flip-memory needs one of address=... and symbol=..."},
      {"trio-effects", "missing-edge:frame=3,bit=7", "frame=3,bit=7: --inject extra-edge:frame=3,bit=7 is on that edge already"},
  };
  ScratchDir scratch("inject_cli_bad");
  for (const BadSpec& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string log = scratch.path("frames.jsonl");
    const BoardsimRun r = boardsim({"--frames", "50", "--seconds", "10", "--frames-out", log, "--inject",
                                    "extra-edge:frame=3,bit=7", "--inject", c.fault, test_support::image_path(c.image)},
                                   scratch);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("boardsim: --inject ") + c.fault + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(log));
  }
}

// A fault with a control character is refused without echoing it.
TEST(InjectCli, RefusesASpecThatIsNotPrintable) {
  ScratchDir scratch("inject_cli_control");
  const BoardsimRun r =
      boardsim({"--inject", "brown-out:at=\x1b[2J1s", test_support::image_path("trio-white")}, scratch);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "boardsim: --inject: byte 13 of a fault is not printable ASCII (KIND:KEY=VALUE,...)\n");
}

// A moment the run never reaches (the image idles first) could not apply: status 2 after the
// summary, which says so.
TEST(InjectCli, AFaultTheRunNeverReachesIsAnInputError) {
  ScratchDir scratch("inject_cli_unreached");
  const BoardsimRun r = boardsim({"--inject", "brown-out:at=1s", test_support::image_path("trio-white")}, scratch);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("injected: brown-out:at=1s not reached: the run ended first\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("boardsim: --inject brown-out:at=1s: the run ended before it (at 0.00"), std::string::npos)
      << r.err;
}

// A brown-out through a damaged reset vector: the core starts where the flipped vector points,
// past the image, and faults; the verdict says so with the run's own fault, and the status is a
// firmware fault's.
TEST(InjectCli, AFirmwareFaultIsTheVerdict) {
  ScratchDir scratch("inject_cli_fault");
  const BoardsimRun r = boardsim({"--inject", "flip-memory:address=5,bit=7,at=0s", "--inject", "brown-out:at=1s",
                                  test_support::image_path("trio-effects")},
                                 scratch);
  EXPECT_EQ(r.status, 3) << r.err;
  std::smatch fault;
  const std::regex faults_line("\nfaults: (.*) at PC (0x[0-9a-f]+)");
  const bool found = std::regex_search(r.out, fault, faults_line);
  ASSERT_TRUE(found) << r.out;
  EXPECT_NE(r.out.find("\nverdict: the firmware faults: " + fault[1].str() + " at " + fault[2].str() + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("firmware fault: " + fault[1].str()), std::string::npos) << r.err;
}

// trio-white latches a dot-correction frame and one grayscale frame of 4000s, then idles. One data
// bit of that frame inverted: every output marks the fault, and the verdict says the show stays
// wrong, as it ends on that frame.
TEST(InjectCli, EveryOutputMarksTheFaultAndRerunsAreByteIdentical) {
  ScratchDir scratch("inject_cli_outputs");
  const std::string fault = "flip-data:frame=1,bit=100";
  // Two runs into the same names (the save file names its dump), each read before the next.
  const std::string d = scratch.dir().string();
  const std::vector<std::string> names = {"f.jsonl", "w.vcd", "w.gtkw", "t.svg", "p.html"};
  std::vector<std::vector<std::string>> outputs;
  for (int round = 0; round < 2; ++round) {
    const BoardsimRun r = boardsim({"--inject", fault, "--frames-out", d + "/f.jsonl", "--vcd", d + "/w.vcd",
                                    "--timeline", d + "/t.svg", "--html", d + "/p.html",
                                    test_support::image_path("trio-white")},
                                   scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    outputs.push_back({r.out});
    for (const std::string& n : names) outputs.back().push_back(test_support::read_text(d + "/" + n));
  }
  for (std::size_t i = 0; i < outputs[0].size(); ++i)
    EXPECT_TRUE(outputs[0][i] == outputs[1][i]) << (i == 0 ? "the summary" : names[i - 1]) << " differs";
  const std::vector<std::string>& o = outputs[0];
  EXPECT_TRUE(std::regex_search(o[0], std::regex("\ninjected: flip-data:frame=1,bit=100 at [0-9.]+ s \\(cycle [0-9]+\\), before frame 1\n")))
      << o[0];
  EXPECT_NE(o[0].find("\nverdict: stays wrong from frame 1 to the end of the run\n"), std::string::npos) << o[0];
  // The frame log: the note on the frame the fault came in, and on no other.
  std::istringstream log(o[1]);
  std::vector<std::string> lines;
  for (std::string l; std::getline(log, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].find("faults"), std::string::npos);
  EXPECT_NE(lines[1].find(",\"faults\":[\"flip-data:frame=1,bit=100\"]}"), std::string::npos) << lines[1];
  // The VCD: a wire of its own, raised at the fault.
  const std::smatch var = [&] {
    std::smatch m;
    std::regex_search(o[2], m, std::regex("\\$var wire 1 (\\S+) fault \\$end"));
    return m;
  }();
  ASSERT_FALSE(var.empty()) << o[2].substr(0, 400);
  // It rises at the moment the summary gives, to the microsecond it prints.
  const std::size_t rise = o[2].find("\n1" + var[1].str() + "\n");
  ASSERT_NE(rise, std::string::npos);
  const std::size_t stamp = o[2].rfind("\n#", rise);
  const double rise_s = std::stod(o[2].substr(stamp + 2)) * 1e-9;
  std::smatch at;
  ASSERT_TRUE(std::regex_search(o[0], at, std::regex("injected: \\S+ at ([0-9.]+) s")));
  EXPECT_NEAR(rise_s, std::stod(at[1].str()), 0.5e-6);
  EXPECT_NE(o[3].find("fault"), std::string::npos) << "the GTKWave save file lists the marker";
  EXPECT_NE(o[4].find("stroke=\"#dc0000\""), std::string::npos) << "the timeline's red mark";
  EXPECT_NE(o[5].find("\"faults\":[{\"name\":\"flip-data:frame=1,bit=100\",\"at\":"), std::string::npos);
}

// A brown-out puts MCLK back to its reset rate and the firmware raises it again before the
// marker's 2 us pulse is given its end: the dump is still written, the pulse at the fault's
// moment and 2 us long at the rate of then, and no time in it goes back.
TEST(InjectCli, ABrownOutsMarkerIsItsPulseInTheVcd) {
  ScratchDir scratch("inject_cli_brown_out_vcd");
  const BoardsimRun r = boardsim({"--seconds", "0.2", "--inject", "brown-out:at=0.1s", "--vcd", scratch.path("w.vcd"),
                                  test_support::image_path("trio-effects")},
                                 scratch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string vcd = test_support::read_text(scratch.path("w.vcd"));
  std::smatch var;
  ASSERT_TRUE(std::regex_search(vcd, var, std::regex("\\$var wire 1 (\\S+) fault \\$end"))) << vcd.substr(0, 400);
  const std::string id = var[1].str();
  std::istringstream lines(vcd);
  std::uint64_t now = 0;
  bool went_back = false;
  std::vector<std::uint64_t> rises, falls;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 1 && line[0] == '#') {
      const std::uint64_t t = std::stoull(line.substr(1));
      went_back = went_back || t < now;
      now = t;
    }
    if (line == "1" + id) rises.push_back(now);
    if (line == "0" + id && now > 0) falls.push_back(now);
  }
  EXPECT_FALSE(went_back);
  ASSERT_EQ(rises.size(), 1u);
  ASSERT_EQ(falls.size(), 1u);
  std::smatch at;
  ASSERT_TRUE(std::regex_search(r.out, at, std::regex("injected: \\S+ at ([0-9.]+) s"))) << r.out;
  EXPECT_NEAR(static_cast<double>(rises[0]) * 1e-9, std::stod(at[1].str()), 0.5e-6);
  EXPECT_NEAR(static_cast<double>(falls[0] - rises[0]), 2000.0, 1.0);
}

TEST(InjectCli, WithoutFaultsNoOutputHasAMarker) {
  ScratchDir scratch("inject_cli_plain");
  const BoardsimRun r = boardsim({"--frames-out", scratch.path("f.jsonl"), "--vcd", scratch.path("w.vcd"),
                                  "--html", scratch.path("p.html"), test_support::image_path("trio-white")},
                                 scratch);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("injected"), std::string::npos);
  EXPECT_EQ(test_support::read_text(scratch.path("f.jsonl")).find("faults"), std::string::npos);
  EXPECT_EQ(test_support::read_text(scratch.path("w.vcd")).find("fault"), std::string::npos);
  EXPECT_EQ(test_support::read_text(scratch.path("p.html")).find("\"faults\""), std::string::npos);
}

// Words from sigrok-cli's SPI decoder over a VCD boardsim wrote ("spi-1: FA0" lines).
std::vector<unsigned> decoded(const std::string& vcd, const ScratchDir& scratch) {
  const BoardsimRun r = test_support::run_boardsim(
      "/bin/sh",
      {"-c", "sigrok-cli -i '" + vcd + "' -I vcd:downsample=4 -P spi:clk=shift_clock:mosi=data:cs=latch:wordsize=12 -A spi=mosi-data"},
      scratch, std::chrono::minutes(5));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<unsigned> words;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (line.rfind("spi", 0) == 0 && colon != std::string::npos)
      words.push_back(static_cast<unsigned>(std::stoul(line.substr(colon + 2), nullptr, 16)));
  }
  return words;
}

// The glitch as a logic analyser sees it: the decoder's words from the faulted dump are the
// fault-free dump's words with the bit inverted, or one bit shifted twice.
TEST(InjectCli, SigrokDecodesTheGlitchFromTheVcd) {
  ScratchDir scratch("inject_cli_sigrok");
  const std::string image = test_support::image_path("trio-white");
  ASSERT_EQ(boardsim({"--vcd", scratch.path("clean.vcd"), image}, scratch).status, 0);
  const std::vector<unsigned> clean = decoded(scratch.path("clean.vcd"), scratch);
  // The dot-correction frame's 48 6-bit values as 12-bit words, then the grayscale frame's 48.
  constexpr std::size_t kDcWords = 48 * 6 / 12, kBit = 100;
  ASSERT_EQ(clean.size(), kDcWords + 48) << "the fault-free words";
  std::vector<int> bits;  // the grayscale frame's, as shifted
  for (std::size_t w = kDcWords; w < clean.size(); ++w)
    for (int b = 11; b >= 0; --b) bits.push_back(static_cast<int>((clean[w] >> b) & 1u));
  const auto words_of = [&](std::vector<int> frame_bits) {
    std::vector<unsigned> words(clean.begin(), clean.begin() + kDcWords);
    for (std::size_t i = 0; i + 12 <= frame_bits.size(); i += 12) {
      unsigned w = 0;
      for (std::size_t b = 0; b < 12; ++b) w = w << 1 | static_cast<unsigned>(frame_bits[i + b]);
      words.push_back(w);
    }
    return words;
  };
  std::vector<int> flipped = bits;
  flipped[kBit] ^= 1;
  std::vector<int> doubled = bits;
  doubled.insert(doubled.begin() + kBit, bits[kBit]);
  const struct {
    const char* kind;
    std::vector<unsigned> expected;
  } cases[] = {{"flip-data", words_of(flipped)}, {"extra-edge", words_of(doubled)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string vcd = scratch.path(std::string(c.kind) + ".vcd");
    const BoardsimRun r = boardsim({"--vcd", vcd, "--inject", std::string(c.kind) + ":frame=1,bit=" + std::to_string(kBit), image},
                                   scratch);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(decoded(vcd, scratch), c.expected);
  }
}

}  // namespace
