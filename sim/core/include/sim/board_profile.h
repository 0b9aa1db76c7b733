#pragma once
// The three boards: which pins carry which link line, the driver chain, and how a frame's channel
// values map to LED colours.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/driver_chain.h"

namespace sim {

class ElfImage;

enum class BoardKind { kTrio, kDuo, kSingle };

struct PinRef {
  int port;  // 1 to 10
  int pin;   // 0 to 7
};

struct Rgb {
  int r, g, b;
};

struct BoardProfile {
  BoardKind kind;
  std::string_view name;
  chain::DriverKind driver;
  int drivers;
  int leds;
  bool planar;  // LED n = channels n, 16+n, 32+n; otherwise 3n, 3n+1, 3n+2
  std::array<std::optional<PinRef>, chain::kLineCount> lines;  // indexed by chain::Line

  std::vector<Rgb> colours(const std::vector<int>& channels) const;
};

const BoardProfile& profile(BoardKind kind);
std::optional<BoardKind> board_from_name(std::string_view name);
// From the image's link routine: SendGSData (trio), SendData (duo), sentdata (single).
std::optional<BoardKind> board_from_symbols(const ElfImage& image);

// The role name of a line, as the VCD and the frames use it.
std::string_view line_name(chain::Line line);

}  // namespace sim
