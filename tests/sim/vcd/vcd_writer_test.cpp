/*
 * Checks the VCD text that VcdWriter produces, and the exceptions it throws, by writing small
 * traces into string streams. Traces go in through change() in time order and are closed by
 * finish() or by the writer's destruction; the stream is then compared with exact expected text.
 * Tests that read the text keep the writer in an inner block, so it is gone before the stream is
 * read. The remaining tests cover calls out of order, names the header cannot hold, and
 * identifiers for more wires than one printable character can tell apart.
 */
#include "vcd/vcd_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vcd::VcdWriter;

// One call to change(); wire is an index into kWires, not an identifier from the file.
struct Change {
  std::uint64_t time_ns;
  std::size_t wire;
  bool level;
};

// The order matters: the expected texts below use ! for index 0, " for index 1 and # for index 2.
const std::vector<std::string> kWires = {"data", "shift_clock", "latch"};

// The file's text after `$enddefinitions $end`.
std::string body(const std::string& vcd) {
  const std::string marker = "$enddefinitions $end\n";
  const auto at = vcd.find(marker);
  // If the marker is missing, the placeholder text makes the comparison fail with a readable
  // message, where substr on npos would start at a wrong offset.
  return at == std::string::npos ? "<no end of definitions>" : vcd.substr(at + marker.size());
}

TEST(VcdWriter, HeaderAndBodyOfASmallTrace) {
  std::ostringstream out;
  {
    VcdWriter w(out, kWires, "chain");
    w.change(0, 2, true);   // latch starts high
    w.change(0, 0, false);  // the default, stated
    w.change(10, 1, true);  // same time, given out of wire order
    w.change(10, 0, true);
    // Wire 1 has been high since 10, so falling and rising again at 20 leaves it as it was, and
    // the expected text goes from #10 straight to #30.
    w.change(20, 1, false);  // zero-width pulse: no net change at 20
    w.change(20, 1, true);
    w.change(30, 0, true);  // repeated level
    w.change(30, 2, false);
    w.finish(50);
  }
  EXPECT_EQ(out.str(),
            "$date\n  not recorded\n$end\n"
            "$version\n  boardsim vcd_writer\n$end\n"
            "$timescale 1 ns $end\n"
            "$scope module chain $end\n"
            "$var wire 1 ! data $end\n"
            "$var wire 1 \" shift_clock $end\n"
            "$var wire 1 # latch $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n0!\n0\"\n1#\n"
            "#10\n1!\n1\"\n"
            "#30\n0#\n"
            "#50\n");
}

TEST(VcdWriter, InitialValuesAndEndTimestamp) {
  struct Case {
    const char* name;
    std::vector<Change> changes;
    std::optional<std::uint64_t> end;  // nullopt: destroyed without finish()
    std::string expected_body;
  };
  // Every body starts with all three wires low at time 0, even when the trace is empty or its
  // first change comes later.
  const std::string zeros = "#0\n0!\n0\"\n0#\n";
  // A timestamp appears once and only where needed: a change at 5 with the end at 5 gives a single
  // #5, and a repeated low at 7 with the end at 9 gives #9 but no #7. The largest end time is the
  // maximum of a 64-bit unsigned integer.
  const std::vector<Case> cases = {
      {"empty trace ending at 0", {}, 0, zeros},
      {"empty trace", {}, 100, zeros + "#100\n"},
      {"first change after 0", {{5, 0, true}}, 5, zeros + "#5\n1!\n"},
      {"only repeated levels", {{7, 0, false}}, 9, zeros + "#9\n"},
      {"set and reset at 0", {{0, 1, true}, {0, 1, false}}, 0, zeros},
      {"timestamps carrying into new digits",
       {{9, 0, true}, {10, 0, false}, {99'999'999'999, 0, true}, {100'000'000'000, 0, false}},
       18'446'744'073'709'551'615u,
       zeros + "#9\n1!\n#10\n0!\n#99999999999\n1!\n#100000000000\n0!\n#18446744073709551615\n"},
      {"no finish: pending changes still written",
       {{5, 0, true}, {8, 2, true}},
       std::nullopt,
       zeros + "#5\n1!\n#8\n1#\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    {
      VcdWriter w(out, kWires, "chain");
      for (const auto& ch : c.changes) w.change(ch.time_ns, ch.wire, ch.level);
      // This tests for presence, not for zero: an end of 0 still calls finish(0).
      if (c.end) w.finish(*c.end);
    }
    EXPECT_EQ(body(out.str()), c.expected_body);
  }
}

TEST(VcdWriter, RejectsMisuse) {
  struct Case {
    const char* name;
    std::function<void(VcdWriter&)> act;
  };
  const std::vector<Case> invalid = {
      {"time going back",
       [](VcdWriter& w) {
         w.change(10, 0, true);
         w.change(9, 1, true);
       }},
      {"end before the last change",
       [](VcdWriter& w) {
         w.change(10, 0, true);
         w.finish(9);
       }},
  };
  for (const auto& c : invalid) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    VcdWriter w(out, kWires, "chain");
    EXPECT_THROW(c.act(w), std::invalid_argument);
  }

  std::ostringstream out;
  VcdWriter w(out, kWires, "chain");
  // The valid indexes are 0 to 2, so 3 is the first one out of range. The rejected call leaves the
  // writer usable, as finish(0) then succeeds.
  EXPECT_THROW(w.change(0, kWires.size(), true), std::out_of_range);
  w.finish(0);
  // Time 1 is later than the end at 0, so it is the finished state that is refused here, not the
  // order of times.
  EXPECT_THROW(w.change(1, 0, true), std::logic_error);
  EXPECT_THROW(w.finish(1), std::logic_error);
}

TEST(VcdWriter, RejectsNamesThatBreakTheHeader) {
  struct Case {
    const char* name;
    std::vector<std::string> wires;
    std::string module;
  };
  const std::vector<Case> cases = {
      {"no wires", {}, "chain"},
      {"empty wire name", {"data", ""}, "chain"},
      {"space in a name", {"shift clock"}, "chain"},
      {"newline in a name", {"data\n"}, "chain"},
      {"duplicate names", {"data", "latch", "data"}, "chain"},
      {"empty module", {"data"}, ""},
      {"space in the module", {"data"}, "two words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    EXPECT_THROW(VcdWriter(out, c.wires, c.module), std::invalid_argument);
  }
}

// Many wires: identifiers stay short, distinct and printable, and changes use the declared one.
TEST(VcdWriter, IdentifiersPastOneCharacter) {
  // There are 94 characters from ! to ~, so 200 wires need some two-character identifiers.
  constexpr std::size_t kCount = 200;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < kCount; ++i) names.push_back(std::string("w").append(std::to_string(i)));
  std::ostringstream out;
  {
    VcdWriter w(out, names, "many");
    w.change(3, 150, true);
    w.finish(3);
  }
  std::istringstream in(out.str());
  std::vector<std::string> ids;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string var, wire, width, id, name;
    if (!(fields >> var) || var != "$var") continue;
    fields >> wire >> width >> id >> name;
    // ids.size() is the index of the wire now being read, so this also checks that declarations
    // keep the order of the names.
    EXPECT_EQ(name, names[ids.size()]);
    EXPECT_LE(id.size(), 2u) << name;
    for (char ch : id) EXPECT_TRUE(ch >= '!' && ch <= '~') << name;
    ids.push_back(id);
  }
  ASSERT_EQ(ids.size(), kCount);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), kCount);
  // The closing newline makes the whole identifier match, not just the start of a longer one.
  EXPECT_NE(out.str().find("#3\n1" + ids[150] + "\n"), std::string::npos);
}

}  // namespace
