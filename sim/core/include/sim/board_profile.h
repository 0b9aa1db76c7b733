#pragma once
// The boards, one row each in the board table (board_profile.cpp): which pins carry which link
// line, the driver chain, how a frame's channels map to LED colours, and the link routine that tells
// an image's board. Detection, the command line's board choices, the summary, the live view and the
// timeline all read the table.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/board_pins.h"

namespace sim {

class ElfImage;

enum class BoardKind { kTrio, kDuo, kSingle };

struct Rgb {
  int r, g, b;
};

enum class Colour { kRed, kGreen, kBlue };

struct BoardProfile {
  BoardKind kind;
  std::string_view name;
  std::string_view link_routine;  // the image's symbol that tells this board
  chain::DriverKind driver;
  int drivers;
  int leds;
  int (*layout)(int led, Colour colour);  // the chain channel of one colour of one LED
  std::array<std::optional<PinRef>, chain::kLineCount> lines;  // indexed by chain::Line

  int channel(int led, Colour colour) const { return layout(led, colour); }
  int channels_per_driver() const { return chain::channels_per_driver(driver); }
  std::vector<Rgb> colours(const std::vector<int>& channels) const;
};

// Every board, in the order of the table.
std::span<const BoardProfile> boards();
const BoardProfile& profile(BoardKind kind);
std::optional<BoardKind> board_from_name(std::string_view name);
// The first board whose link routine the image has.
std::optional<BoardKind> board_from_symbols(const ElfImage& image);
// The boards' names, or their link routines, as a list for people: "trio, duo or single".
std::string board_names();
std::string link_routines();

// The role name of a line, as the VCD and the frames use it.
std::string_view line_name(chain::Line line);

}  // namespace sim
