/*
 * Holds the board table and the lookups over it. A row joins a board's names, driver and LED count
 * with its pins and with the function that maps an LED and colour to a channel, on which the
 * colour conversion depends. Lookups scan the rows in order; those by name or symbol can come back
 * empty, while the one by kind always gives a row.
 */
#include "sim/board_profile.h"

#include "sim/elf_image.h"

namespace sim {
namespace {

using chain::Line;

constexpr std::size_t at(Line l) { return static_cast<std::size_t>(l); }

// Colour planes: LED n's red, green and blue are channels n, 16 + n and 32 + n.
int planar(int led, Colour colour) { return 16 * static_cast<int>(colour) + led; }
// Interleaved: LED n's colours are channels 3n, 3n + 1 and 3n + 2.
int interleaved(int led, Colour colour) { return 3 * led + static_cast<int>(colour); }

using Lines = std::array<std::optional<PinRef>, chain::kLineCount>;

// Pins are placed by the value of Line, not by position, so reordering the enum cannot swap two
// pins. A line whose pin is absent stays empty.
constexpr Lines lines(const LinePins& pins) {
  Lines l{};
  l[at(Line::kData)] = pins.data;
  l[at(Line::kShiftClock)] = pins.shift_clock;
  l[at(Line::kLatch)] = pins.latch;
  l[at(Line::kBlank)] = pins.blank;
  l[at(Line::kMode)] = pins.mode;
  return l;
}

// The board table; each board's pins are in board_pins.h.
const BoardProfile kBoards[] = {
    {BoardKind::kTrio, "trio", "SendGSData", chain::DriverKind::kSixteenChannel, 3, 16, planar,
     lines(board_pins::kTrio)},
    {BoardKind::kDuo, "duo", "SendData", chain::DriverKind::kTwentyFourChannel, 2, 16, interleaved,
     lines(board_pins::kDuo)},
    {BoardKind::kSingle, "single", "sentdata", chain::DriverKind::kTwentyFourChannel, 1, 8,
     interleaved, lines(board_pins::kSingle)},
};

// "a, b or c".
template <typename Field>
std::string spoken_list(Field field) {
  std::string out;
  const std::size_t n = std::size(kBoards);
  for (std::size_t i = 0; i < n; ++i) {
    // The last separator is " or ", the ones before it ", ".
    if (i > 0) out += i + 1 == n ? " or " : ", ";
    out += field(kBoards[i]);
  }
  return out;
}

}  // namespace

std::vector<Rgb> BoardProfile::colours(const std::vector<int>& channels) const {
  std::vector<Rgb> out(static_cast<std::size_t>(leds), Rgb{0, 0, 0});
  auto value = [&](int led, Colour colour) {
    // For LED 1's green, the planar layout gives channel 16 + 1 = 17 and the interleaved one 3 + 1
    // = 4.
    const int c = channel(led, colour);
    // Channels missing from a short frame count as 0, and only the low 12 bits of a value are
    // kept.
    return c < static_cast<int>(channels.size()) ? channels[static_cast<std::size_t>(c)] & 0xFFF : 0;
  };
  for (int n = 0; n < leds; ++n)
    out[static_cast<std::size_t>(n)] = Rgb{value(n, Colour::kRed), value(n, Colour::kGreen), value(n, Colour::kBlue)};
  return out;
}

// The span views the static table, so it and references to its rows stay valid while the program
// runs.
std::span<const BoardProfile> boards() { return kBoards; }

const BoardProfile& profile(BoardKind kind) {
  for (const BoardProfile& b : kBoards)
    if (b.kind == kind) return b;
  // A kind without a row gets the first board, trio.
  return kBoards[0];
}

std::optional<BoardKind> board_from_name(std::string_view name) {
  for (const BoardProfile& b : kBoards)
    if (b.name == name) return b.kind;
  return std::nullopt;
}

std::optional<BoardKind> board_from_symbols(const ElfImage& image) {
  // Row order decides when an image defines more than one of these routines.
  for (const BoardProfile& b : kBoards)
    if (image.find(b.link_routine)) return b.kind;
  return std::nullopt;
}

std::string board_names() {
  return spoken_list([](const BoardProfile& b) { return b.name; });
}

std::string link_routines() {
  return spoken_list([](const BoardProfile& b) { return b.link_routine; });
}

std::string_view line_name(chain::Line line) {
  switch (line) {
    case Line::kData: return "data";
    case Line::kShiftClock: return "shift_clock";
    case Line::kLatch: return "latch";
    case Line::kBlank: return "blank";
    case Line::kMode: return "mode";
  }
  return "?";
}

}  // namespace sim
