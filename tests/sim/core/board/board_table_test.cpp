// The board table: every row a board that can exist (its lines on distinct pins, its LED layout a
// one-to-one map onto the chain's channels), found again by its name, and the colours of a frame.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "sim/board/board_profile.h"

namespace {

using sim::Colour;

constexpr Colour kColours[] = {Colour::kRed, Colour::kGreen, Colour::kBlue};

TEST(BoardTable, EveryRowIsAWholeBoard) {
  std::set<std::string_view> names, routines;
  for (const sim::BoardProfile& b : sim::boards()) {
    SCOPED_TRACE(std::string(b.name));
    EXPECT_TRUE(names.insert(b.name).second) << "name used twice";
    EXPECT_TRUE(routines.insert(b.link_routine).second) << "link routine used twice";
    EXPECT_EQ(sim::board_from_name(b.name), b.kind());
    EXPECT_EQ(&sim::profile(b.kind()), &b);

    std::set<std::pair<int, int>> pins;
    for (int l = 0; l < chain::kLineCount; ++l) {
      const auto line = static_cast<chain::Line>(l);
      const bool needed = line != chain::Line::kMode || b.driver == chain::DriverKind::kSixteenChannel;
      ASSERT_EQ(b.lines[l].has_value(), needed) << sim::line_name(line);
      if (!needed) continue;
      EXPECT_TRUE(b.lines[l]->port >= 1 && b.lines[l]->port <= 10 && b.lines[l]->pin >= 0 && b.lines[l]->pin <= 7);
      EXPECT_TRUE(pins.insert({b.lines[l]->port, b.lines[l]->pin}).second) << sim::line_name(line) << " shares a pin";
    }

    std::set<int> channels;
    for (int led = 0; led < b.leds; ++led)
      for (Colour c : kColours) {
        const int channel = b.channel(led, c);
        EXPECT_TRUE(channel >= 0 && channel < b.drivers * b.channels_per_driver()) << "LED " << led;
        EXPECT_TRUE(channels.insert(channel).second) << "LED " << led << " shares channel " << channel;
      }
  }
  EXPECT_FALSE(sim::board_from_name("quad"));
}

TEST(BoardTable, ColoursOfAFrame) {
  struct Case {
    sim::BoardKind board;
    int led;
    int red, green, blue;  // channels
  };
  const Case cases[] = {
      {sim::BoardKind::kTrio, 0, 0, 16, 32},
      {sim::BoardKind::kTrio, 15, 15, 31, 47},
      {sim::BoardKind::kDuo, 1, 3, 4, 5},
      {sim::BoardKind::kSingle, 7, 21, 22, 23},
  };
  for (const Case& c : cases) {
    const sim::BoardProfile& b = sim::profile(c.board);
    SCOPED_TRACE(std::string(b.name) + " LED " + std::to_string(c.led));
    std::vector<int> frame(static_cast<std::size_t>(b.drivers * b.channels_per_driver()), 0);
    frame[static_cast<std::size_t>(c.red)] = 0x1001;  // above 12 bits: only the low 12 count
    frame[static_cast<std::size_t>(c.green)] = 2;
    frame[static_cast<std::size_t>(c.blue)] = 4095;
    const auto colours = b.colours(frame);
    ASSERT_EQ(colours.size(), static_cast<std::size_t>(b.leds));
    EXPECT_EQ(colours[static_cast<std::size_t>(c.led)].r, 1);
    EXPECT_EQ(colours[static_cast<std::size_t>(c.led)].g, 2);
    EXPECT_EQ(colours[static_cast<std::size_t>(c.led)].b, 4095);
    int lit = 0;
    for (const sim::Rgb& rgb : colours) lit += (rgb.r != 0) + (rgb.g != 0) + (rgb.b != 0);
    EXPECT_EQ(lit, 3);
  }
  // A short frame leaves the LEDs it does not reach dark.
  const auto colours = sim::profile(sim::BoardKind::kTrio).colours({7});
  EXPECT_EQ(colours[0].r, 7);
  EXPECT_EQ(colours[0].g, 0);
}

// In table order, the last after "or": "trio, duo or single" for the first three rows, and so on
// for the rows a board adds.
TEST(BoardTable, NamesForPeople) {
  const auto rows = sim::boards();
  ASSERT_GE(rows.size(), 3u);
  std::string names = "trio, duo", routines = "SendGSData, SendData";
  for (std::size_t i = 2; i < rows.size(); ++i) {
    const char* separator = i + 1 == rows.size() ? " or " : ", ";
    names += separator + std::string(rows[i].name);
    routines += separator + std::string(rows[i].link_routine);
  }
  EXPECT_EQ(sim::board_names(), names);
  EXPECT_EQ(sim::link_routines(), routines);
}

}  // namespace
