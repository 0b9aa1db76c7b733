// Command dispatch against the fake target: packets in, replies out, target state after.
#include "gdb/protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fake_target.h"
#include "gdb/target_xml.h"

namespace {

// Hands packet text straight to gdb::Protocol, with no framing or socket, and compares each reply
// and the state left in a fake target with what is expected. The table cases run through one
// parameterized test body, which makes a new target and protocol per case. Within a case the
// packets share that target, so their order matters: a later packet sees the breakpoints, memory
// and PC that earlier ones left. The separate tests below need something the table cannot express,
// such as offered features, an interrupt, a console sink or a reply read in several rounds.
struct Exchange {
  std::string packet;
  // An empty string is also a reply, one without content, and the comparison keeps it apart from
  // nullopt.
  std::optional<std::string> reply;  // nullopt: no reply expected
};

struct Case {
  const char* name;
  std::vector<Exchange> exchanges;
  // The default does nothing, so a case that only compares replies can leave it out; an empty
  // std::function would throw when the test body calls it.
  std::function<void(const FakeTarget&)> check = [](const FakeTarget&) {};
};

// Registers travel lowest byte first, as they lie in the target's memory: 0x01020301 becomes
// "01030201", which is the reply expected for p1.
std::string word_hex(std::uint32_t v) {
  // Eight hex digits and the terminating null.
  char out[9];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x", v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff,
                v >> 24);
  return out;
}

// The `g` reply for the fake's initial registers: 17 little-endian words, PC even.
std::string initial_registers() {
  std::string all;
  for (std::uint32_t i = 0; i < 15; ++i) all += word_hex(0x01020300u + i);
  return all + word_hex(0x100) + word_hex(0x01000000);
}

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ProtocolTest : public ::testing::TestWithParam<Case> {};

TEST_P(ProtocolTest, RepliesAndTargetState) {
  FakeTarget target;
  // The callback is the poll for an interrupt; it never asks for one here, so a continue ends at a
  // breakpoint, a watchpoint or the program's exit.
  gdb::Protocol protocol(target, [] { return false; });
  for (const auto& [packet, reply] : GetParam().exchanges) {
    // A mismatch does not end the case, so one run shows the later replies too, though these may
    // differ only because of the first.
    EXPECT_EQ(protocol.handle_packet(packet), reply) << "packet " << packet;
  }
  GetParam().check(target);
}

// Builds a full G packet of 17 words, 136 hex digits after the letter. Registers 0 to 14 get
// different values (register 14 gets 0xa000000e), so a write to the wrong register shows.
std::string g_packet_writing_pc(std::uint32_t pc) {
  std::string all;
  for (std::uint32_t i = 0; i < 15; ++i) all += word_hex(0xa0000000u + i);
  return "G" + all + word_hex(pc) + word_hex(0x21000000);
}

// Numbers in the packets are hex: pf reads register 15, the PC, and p19 reads number 25, the xPSR,
// which the fake keeps at index 16. Numbers 0x10 and 0x11 lie between them and are refused. E01
// answers a packet that is malformed or carries a value the protocol does not take; E02 answers a
// well-formed one that cannot be carried out, such as a read past the end of RAM.
const Case kCases[] = {
    {"InitialStop", {{"?", "S05"}}},
    {"ReadAllRegisters", {{"g", initial_registers()}, {"gx", "E01"}}},
    {"WriteAllRegisters",
     {{g_packet_writing_pc(0x300), "OK"}, {"G0102", "E01"}, {"G" + std::string(136, 'z'), "E01"}},
     [](const FakeTarget& t) {
       EXPECT_EQ(t.registers[0], 0xa0000000u);
       EXPECT_EQ(t.registers[14], 0xa000000eu);
       EXPECT_EQ(t.registers[15], 0x300u);
       EXPECT_EQ(t.registers[16], 0x21000000u);
     }},
    {"ReadOneRegister",
     {{"p1", "01030201"}, {"pf", "00010000"}, {"p19", "00000001"}, {"p10", "E02"}, {"p", "E01"},
      {"pq", "E01"}}},
    {"WriteOneRegister",
     {{"P2=efbeadde", "OK"}, {"P19=00000061", "OK"}, {"P11=00000000", "E02"}, {"P2=12", "E01"},
      {"P2", "E01"}},
     [](const FakeTarget& t) {
       EXPECT_EQ(t.registers[2], 0xdeadbeefu);
       // The bytes 00 00 00 61 make 0x61000000, lowest byte first, and number 0x19 lands at index
       // 16.
       EXPECT_EQ(t.registers[16], 0x61000000u);
     }},
    {"ReadMemory",
     {{"m20000004,4", "04050607"},
      {"m2000003e,2", "3e3f"},
      {"m10000000,0", ""},
      {"m2000003e,4", "E02"},  // runs past the end of RAM
      {"m10000000,1", "E02"},
      {"m20000000", "E01"},
      {"m2000000g,1", "E01"},
      {"m,4", "E01"}}},
    {"WriteMemoryHex",
     {{"M20000010,3:a1b2c3", "OK"}, {"M20000010,2:a1b2c3", "E01"}, {"M20000010,1:zz", "E01"},
      {"M30000000,1:00", "E02"}},
     [](const FakeTarget& t) {
       // The two refused writes to this same address came later, so the value also shows that they
       // changed nothing.
       EXPECT_EQ(t.ram[0x10], 0xa1);
       EXPECT_EQ(t.ram[0x12], 0xc3);
       EXPECT_EQ(t.ram[0x13], 0x13);  // untouched
     }},
    {"WriteMemoryBinary",
     {{"X20000000,0:", "OK"}, {std::string("X20000008,3:\x00$}", 15), "OK"}, {"X20000008,2:a", "E01"}},
     [](const FakeTarget& t) {
       // The data is raw bytes, already unescaped, so '$' and '}' are stored as they are. The
       // packet is built with its length, 12 characters of header and 3 of data, because the zero
       // byte would otherwise end the string.
       EXPECT_EQ(t.ram[8], 0x00);
       EXPECT_EQ(t.ram[9], '$');
       EXPECT_EQ(t.ram[10], '}');
     }},
    {"StepAdvancesOneInstruction",
     {{"s", "S05"}, {"vCont;s:1;c", "S05"}, {"pf", "04010000"}, {"?", "S05"}},
     [](const FakeTarget& t) { EXPECT_EQ(t.steps, 2); }},
    {"StepFromAddress", {{"s180", "S05"}}, [](const FakeTarget& t) { EXPECT_EQ(t.pc(), 0x182u); }},
    {"ContinueToBreakpoints",
     {{"Z0,108,2", "OK"},
      {"Z1,110,3", "OK"},
      {"c", "S05"},
      {"pf", "08010000"},
      {"vCont;c", "S05"},
      {"pf", "10010000"},
      {"z0,108,2", "OK"},
      {"z1,110,3", "OK"},
      {"c", "W00"},
      {"?", "W00"}},
     [](const FakeTarget& t) {
       EXPECT_TRUE(t.breakpoints.empty());
       // With both breakpoints removed the last continue runs on to 0x200, where the fake exits;
       // the ? after it repeats W00 instead of a stop.
       EXPECT_EQ(t.pc(), 0x200u);
     }},
    {"WatchpointsOfEachKind",
     {{"Z2,20000000,4", "OK"},
      {"Z3,20000010,1", "OK"},
      {"Z4,2000001f,3", "OK"},
      {"Z2,20000000,4", "E02"},
      {"z3,20000010,1", "OK"},
      {"z3,20000010,1", "E02"},
      {"z4,2000001f,2", "E02"}},  // removal names the same range
     [](const FakeTarget& t) {
       const std::set<FakeTarget::Watch> left = {{gdb::WatchKind::kWrite, 0x20000000, 4},
                                                 {gdb::WatchKind::kAccess, 0x2000001f, 3}};
       EXPECT_EQ(t.watchpoints, left);
     }},
    // gdb steps over the accessing instruction before it reports the hit: that step is the one
    // the target took already; the next one runs.
    {"WatchpointStopAndTheStepOverIt",
     {{"Z2,20000000,4", "OK"},
      {"c", "T05watch:20000000;"},
      {"?", "T05watch:20000000;"},
      {"pf", "c0010000"},
      {"vCont;s:1", "S05"},
      {"pf", "c0010000"},
      {"s", "S05"},
      {"pf", "c2010000"}},
     [](const FakeTarget& t) { EXPECT_EQ(t.pc(), 0x1c2u); }},
    {"ContinueWithSignalAndAddress",
     {{"Z0,1f0,2", "OK"}, {"C05;1e0", "S05"}, {"S05", "S05"}, {"Cxx", "E01"}},
     [](const FakeTarget& t) { EXPECT_EQ(t.pc(), 0x1f2u); }},
    {"BreakpointErrors",
     {{"Z0,108,4", "E01"},  // an Arm-state breakpoint cannot exist on an M-profile core
      {"Z0,108", "E01"},
      {"Z0,zz,2", "E01"},
      {"Z5,20000000,4", ""},  // no such kind
      {"Z2,20000000,0", "E01"},  // a watchpoint of no bytes
      {"Z0,108,2", "OK"},
      {"Z0,108,2", "E02"},  // the target refuses a duplicate
      {"z0,10a,2", "E02"}}},
    {"Queries",
     {{"qSupported:multiprocess+;swbreak+;xmlRegisters=arm", "PacketSize=1000;qXfer:features:read+;vContSupported+"},
      {"qAttached", "1"},
      {"qC", "QC1"},
      {"qfThreadInfo", "m1"},
      {"qsThreadInfo", "l"},
      {"Hg0", "OK"},
      {"Hc-1", "OK"},
      {"T1", "OK"},
      {"vMustReplyEmpty", ""},
      {"vCont?", "vCont;c;C;s;S"},
      {"vCont;r100,200", "E01"},
      {"qXfer:features:read:other.xml:0,100", "E02"},
      {"qXfer:features:read:target.xml", "E01"},
      {"qXfer:features:read:target.xml:100000,10", "E01"}}},
    {"UnknownPacketsGetEmptyReplies",
     {{"qTStatus", ""}, {"!", ""}, {"QStartNoAckMode", ""}, {"vKill;1", ""}, {"bc", ""}, {"", ""}}},
};

// The case name becomes the end of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Packets, ProtocolTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// gdb is offered what the target implements, and a packet for what it does not gets the empty
// reply ("not supported"), so that gdb does without it rather than failing.
TEST(Protocol, OffersWhatTheTargetImplements) {
  // The part offered whatever the target implements; optional features are appended after it.
  const std::string base = "PacketSize=1000;qXfer:features:read+;vContSupported+";
  const struct {
    const char* name;
    gdb::DebugTarget::Features features;
    std::vector<Exchange> exchanges;
  } cases[] = {
      {"nothing", {}, {{"qSupported", base}, {"Z2,20000000,4", ""}, {"z4,20000000,4", ""}, {"bs", ""}}},
      {"watchpoints",
       {.watchpoints = true},
       {{"qSupported", base}, {"Z2,20000000,4", "OK"}, {"z2,20000000,4", "OK"}, {"bs", ""}}},
      {"reverse",
       {.reverse = true},
       {{"qSupported:swbreak+", base + ";ReverseStep+;ReverseContinue+"},
        {"Z3,20000000,4", ""},
        {"bs", "T05replaylog:begin;"}}},
  };
  for (const auto& c : cases) {
    FakeTarget target;
    // Set before the protocol exists, so the features are in place for the first packet.
    target.offered = c.features;
    gdb::Protocol protocol(target, [] { return false; });
    for (const auto& [packet, reply] : c.exchanges)
      EXPECT_EQ(protocol.handle_packet(packet), reply) << c.name << ": " << packet;
  }
}

TEST(Protocol, TargetDescriptionReadsInChunks) {
  FakeTarget target;
  gdb::Protocol protocol(target, [] { return false; });
  std::string xml;
  for (int round = 0;; ++round) {
    // Ends the test if the last chunk never comes, instead of looping forever.
    ASSERT_LT(round, 100);
    char request[64];
    // The offset is what has been read so far, in hex: 0, then 80, then 100, with 0x80 bytes asked
    // for each time.
    std::snprintf(request, sizeof request, "qXfer:features:read:target.xml:%zx,80", xml.size());
    auto reply = protocol.handle_packet(request);
    ASSERT_TRUE(reply && !reply->empty());
    xml += reply->substr(1);
    // An 'l' marks the last chunk, which may be short, so the loop leaves before the size check.
    // An 'm' chunk must be full: the marker and 0x80 characters make 0x81.
    if ((*reply)[0] == 'l') break;
    ASSERT_EQ((*reply)[0], 'm');
    ASSERT_EQ(reply->size(), 0x81u);
  }
  EXPECT_EQ(xml, gdb::kTargetXml);
  EXPECT_NE(xml.find("org.gnu.gdb.arm.m-profile"), std::string::npos);
  EXPECT_NE(xml.find(R"(name="xpsr" bitsize="32" regnum="25")"), std::string::npos);
}

TEST(Protocol, InterruptStopsARunningTarget) {
  FakeTarget target;
  target.exit_pc = 0xffff0000;  // never reached within the test
  int polls = 0;
  // True at the fiftieth poll only. The step count of 50 below therefore also pins one poll to
  // each step, and S02 reports the interrupt where a breakpoint gives S05.
  gdb::Protocol protocol(target, [&] { return ++polls == 50; });
  EXPECT_EQ(protocol.handle_packet("c"), "S02");
  EXPECT_EQ(protocol.handle_packet("?"), "S02");
  EXPECT_EQ(target.steps, 50);
}

TEST(Protocol, LongMemoryReadIsCutToFitAPacket) {
  FakeTarget target;
  // Makes the whole range readable; otherwise the request would be refused for running past RAM
  // rather than cut. Growing the vector keeps its first bytes, which the prefix check relies on.
  target.ram.resize(0x2000);
  gdb::Protocol protocol(target, [] { return false; });
  auto reply = protocol.handle_packet("m20000000,2000");
  ASSERT_TRUE(reply);
  // Framing adds four characters; an even number of hex digits, a prefix of the memory asked for.
  EXPECT_LE(reply->size() + 4, gdb::kPacketSize);
  // At most three characters may go unused, so a reply cut much shorter than needed fails as well.
  EXPECT_GT(reply->size() + 4, gdb::kPacketSize - 4);
  EXPECT_EQ(reply->size() % 2, 0u);
  EXPECT_EQ(reply->substr(0, 8), "00010203");
}

// Console text goes out as O packets of hex before the reply: monitor output, then OK; a stop's
// note, then the stop reply.
TEST(Protocol, MonitorOutputAndStopNotesReachTheConsole) {
  FakeTarget target;
  std::vector<std::string> console;
  // The sink gets a view, so each packet is copied into a string to outlive the call.
  gdb::Protocol protocol(target, [] { return false; }, [&](std::string_view p) { console.emplace_back(p); });
  target.monitor_output = "hi\n";
  EXPECT_EQ(protocol.handle_packet("qRcmd,696e666f"), "OK");  // "info"
  EXPECT_EQ(target.commands, std::vector<std::string>{"info"});
  EXPECT_EQ(console, std::vector<std::string>{"O68690a"});
  // A single hex digit is half a byte, so the command cannot be decoded.
  EXPECT_EQ(protocol.handle_packet("qRcmd,6"), "E01");

  console.clear();
  target.monitor_output = std::string(5000, 'x');  // longer than a packet holds
  EXPECT_EQ(protocol.handle_packet("qRcmd,"), "OK");
  std::size_t shown = 0;
  for (const auto& p : console) {
    EXPECT_LE(p.size() + 4, gdb::kPacketSize);
    // Each packet is an 'O' and two digits per byte, so "O68690a" counts as (7 - 1) / 2 = 3 bytes.
    shown += (p.size() - 1) / 2;
  }
  EXPECT_EQ(shown, 5000u);

  console.clear();
  target.note = "at the limit\n";
  target.breakpoints.insert(0x120);
  EXPECT_EQ(protocol.handle_packet("c"), "S05");
  EXPECT_EQ(console, std::vector<std::string>{"O617420746865206c696d69740a"});
}

TEST(Protocol, DetachAndKillEndTheSession) {
  FakeTarget target;
  gdb::Protocol detach(target, [] { return false; });
  EXPECT_EQ(detach.end(), gdb::Protocol::End::kNone);
  EXPECT_EQ(detach.handle_packet("D"), "OK");
  EXPECT_EQ(detach.end(), gdb::Protocol::End::kDetached);

  // A new protocol, because the first has already ended as detached.
  gdb::Protocol kill(target, [] { return false; });
  EXPECT_EQ(kill.handle_packet("k"), std::nullopt);
  EXPECT_EQ(kill.end(), gdb::Protocol::End::kKilled);
}

}  // namespace
