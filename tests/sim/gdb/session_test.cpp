// Framing, acknowledgements and malformed input, byte stream in and out, without sockets.
#include "gdb/session.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_target.h"
#include "gdb/packet.h"

namespace {

// Checks the byte layer around the protocol: how encode_packet frames a payload, and what
// gdb::Session sends back for raw bytes. A session is given a fake target, an interrupt poll and a
// sink that appends to `sent`. Its work is done by the time receive() returns, so a test can
// compare `sent` straight away, acknowledgements included.
TEST(EncodePacket, ChecksumsAndEscapes) {
  EXPECT_EQ(gdb::encode_packet(""), "$#00");
  // The checksum is the sum of the payload bytes modulo 256, in two hex digits: 0x4f + 0x4b is
  // 0x9a.
  EXPECT_EQ(gdb::encode_packet("OK"), "$OK#9a");
  EXPECT_EQ(gdb::encode_packet("S05"), "$S05#b8");
  // '$' '#' '}' '*' go out as '}' and the byte XOR 0x20; the checksum covers what is sent.
  EXPECT_EQ(gdb::encode_packet("a$#}*"), "$a}\x04}\x03}]}\x0a#c3");
}

struct StreamCase {
  const char* name;
  std::string in;
  std::string out;
};

// A qSupported packet of `size` payload bytes: its reply tells it apart from an error.
std::string long_packet(std::size_t size) {
  // The prefix takes 11 characters, so `size` must be at least 11 or the unsigned subtraction
  // wraps.
  return gdb::encode_packet("qSupported:" + std::string(size - 11, 'x'));
}

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class SessionStreamTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(SessionStreamTest, AnswersByteStream) {
  FakeTarget target;
  std::string sent;
  gdb::Session session(target, [] { return false; }, [&](std::string_view s) { sent += s; });
  session.receive(GetParam().in);
  EXPECT_EQ(sent, GetParam().out);
}

const StreamCase kStreams[] = {
    {"GoodPacket", "$?#3f", "+$S05#b8"},
    {"UpperCaseChecksum", "$OK#9A", "+$#00"},
    {"BadChecksumIsNaked", "$?#00", "-"},
    {"NonHexChecksumIsNaked", "$?#x3", "-"},
    {"AcksAndNoiseBetweenPackets", "+\x03zz+$?#3f+", "+$S05#b8"},
    {"TruncatedPacketIsDropped", "$m20000000,4$?#3f", "+$S05#b8"},
    {"ResendOnNak", "$?#3f-", "+$S05#b8$S05#b8"},
    {"NakBeforeAnyReplyIsIgnored", "-$?#3f", "+$S05#b8"},
    {"EscapedBinaryWrite", "$X20000000,2:}\x04}]#cd$m20000000,2#4d", "+$OK#9a+$247d#01"},
    {"DanglingEscapeIsAnError", "$X}#d5", "+$E01#a6"},
    {"OversizedPacketIsAnError", long_packet(gdb::kPacketSize + 1) + "$?#3f",
     "+$E01#a6+$S05#b8"},
    // The interrupt read together with the `c` it follows stops that run; a 0x03 inside a
    // packet's binary data is data.
    {"InterruptRightAfterContinueStopsIt", "$c#63\x03", "+$S02#b5"},
    {"InterruptByteInsideBinaryDataIsData", gdb::encode_packet("X20000000,1:\x03") + "$c#63",
     "+$OK#9a+$W00#b7"},
    {"LargestPacketIsAccepted", long_packet(gdb::kPacketSize),
     "+" + gdb::encode_packet("PacketSize=1000;qXfer:features:read+;vContSupported+")},
};

INSTANTIATE_TEST_SUITE_P(Streams, SessionStreamTest, ::testing::ValuesIn(kStreams),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Session, PacketSplitAcrossReads) {
  FakeTarget target;
  std::string sent;
  gdb::Session session(target, [] { return false; }, [&](std::string_view s) { sent += s; });
  // The packet is cut inside its name and again between the two checksum digits; nothing may go
  // out, not even '+', until the last digit is in.
  session.receive("$qAtt");
  EXPECT_EQ(sent, "");
  session.receive("ached#8");
  EXPECT_EQ(sent, "");
  session.receive("f");
  EXPECT_EQ(sent, "+$1#31");
}

TEST(Session, StopsReadingAfterDetach) {
  FakeTarget target;
  std::string sent;
  gdb::Session session(target, [] { return false; }, [&](std::string_view s) { sent += s; });
  // The step is already in the same buffer as the detach. It must be dropped without an
  // acknowledgement, and the target must not move.
  session.receive("$D#44$s#73");
  EXPECT_EQ(sent, "+$OK#9a");
  EXPECT_EQ(session.end(), gdb::Protocol::End::kDetached);
  EXPECT_EQ(target.steps, 0);
}

TEST(Session, AcksContinueBeforeTheTargetRuns) {
  FakeTarget target;
  std::string sent;
  std::string sent_when_running;
  gdb::Session session(
      target,
      [&] {
        // Called while the target runs, so it catches what had been sent by then. Returning true
        // ends the run at the first poll.
        sent_when_running = sent;
        return true;
      },
      [&](std::string_view s) { sent += s; });
  target.exit_pc = 0xffff0000;
  session.receive("$c#63");
  EXPECT_EQ(sent_when_running, "+");
  EXPECT_EQ(sent, "+$S02#b5");
}

}  // namespace

namespace {

// Random noise and random commands with random arguments: the session never crashes, never asks the
// target for a register that does not exist, and answers a plain packet afterwards.
TEST(Session, SurvivesRandomInput) {
  FakeTarget target;
  target.exit_pc = 0x20000100;  // keeps runs short
  std::string sent;
  int polls = 0;
  gdb::Session session(target, [&] { return ++polls % 7 == 0; }, [&](std::string_view s) { sent += s; });
  // A fixed seed makes each run of the test send the same input.
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after short cycles.
    return state >> 16;
  };
  const char* commands[] = {"m", "M", "X", "g", "G", "p", "P", "Z0,", "z1,", "qXfer:features:read:target.xml:",
                            "vCont;", "c", "s", "C", "q", "H", "?"};
  const char alphabet[] = "0123456789abcdefxyz,:;=#$}*-+\x03";
  for (int round = 0; round < 3000; ++round) {
    std::string payload = commands[next() % std::size(commands)];
    int length = static_cast<int>(next() % 24);
    // The -1 leaves out the literal's terminating null.
    for (int i = 0; i < length; ++i) payload.push_back(alphabet[next() % (sizeof alphabet - 1)]);
    // About a quarter of the payloads go in raw, without frame or checksum.
    std::string bytes = next() % 4 == 0 ? payload : gdb::encode_packet(payload);
    // Puts the PC back once it has reached the exit address, so later rounds have code to run
    // again.
    if (target.pc() >= target.exit_pc) target.registers[15] = 0x101;
    session.receive(bytes);
  }
  // The '$' of the next packet also discards any unfinished one the noise left behind.
  sent.clear();
  session.receive("$qC#b4");
  EXPECT_EQ(sent, "+$QC1#c5");
}

}  // namespace
