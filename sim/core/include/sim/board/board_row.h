#pragma once
// A board as one row of the board table (board_table.h): its name, the link routine that tells its
// images, the driver chain, how a frame's channels map to LED colours, and its link lines' pins.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/board/board_pins.h"

namespace sim {

struct Rgb {
  int r, g, b;
};

enum class Colour { kRed, kGreen, kBlue };

// The LED layouts a row can name.
// Colour planes: LED n's red, green and blue are channels n, 16 + n and 32 + n.
constexpr int planar(int led, Colour colour) { return 16 * static_cast<int>(colour) + led; }
// Interleaved: LED n's colours are channels 3n, 3n + 1 and 3n + 2.
constexpr int interleaved(int led, Colour colour) { return 3 * led + static_cast<int>(colour); }

struct BoardProfile;

// A board, named by its row of the board table; made only by the look-ups of board_profile.h, so
// it always names a row.
class BoardKind {
 public:
  // The boards that code names; any other is found by its name (board_from_name).
  static const BoardKind kTrio, kDuo, kSingle;

  friend constexpr bool operator==(BoardKind, BoardKind) = default;

 private:
  explicit constexpr BoardKind(std::size_t row) : row_(row) {}
  std::size_t row_;

  friend constexpr std::optional<BoardKind> board_from_name(std::string_view name);
  friend constexpr const BoardProfile& profile(BoardKind kind);
};

struct BoardProfile {
  std::string_view name;
  std::string_view link_routine;  // the image's symbol that tells this board
  chain::DriverKind driver;
  int drivers;
  int leds;
  int (*layout)(int led, Colour colour);  // the chain channel of one colour of one LED
  LineTable lines;                        // indexed by chain::Line

  // This row's board (board_profile.h).
  constexpr BoardKind kind() const;
  int channel(int led, Colour colour) const { return layout(led, colour); }
  int channels_per_driver() const { return chain::channels_per_driver(driver); }
  std::vector<Rgb> colours(const std::vector<int>& channels) const;
};

}  // namespace sim
