/*
 * Answers questions about boards from the boards() table: the colour of each LED in a frame, the
 * board an ELF image was built for, and lists of names for messages.
 */
#include "sim/board/board_profile.h"

#include "sim/image/elf_image.h"

namespace sim {
namespace {

using chain::Line;

// "a, b or c".
template <typename Field>
std::string spoken_list(Field field) {
  std::string out;
  const std::size_t n = boards().size();
  for (std::size_t i = 0; i < n; ++i) {
    // With three boards the separators are ", " and then " or "; with two there is only " or ".
    if (i > 0) out += i + 1 == n ? " or " : ", ";
    out += field(boards()[i]);
  }
  return out;
}

}  // namespace

std::vector<Rgb> BoardProfile::colours(const std::vector<int>& channels) const {
  std::vector<Rgb> out(static_cast<std::size_t>(leds), Rgb{0, 0, 0});
  auto value = [&](int led, Colour colour) {
    const int c = channel(led, colour);
    // A channel beyond the frame reads as 0, so a short frame gives dark LEDs. The mask keeps the
    // low 12 bits: 0x1005 becomes 0x005.
    return c < static_cast<int>(channels.size()) ? channels[static_cast<std::size_t>(c)] & 0xFFF : 0;
  };
  for (int n = 0; n < leds; ++n)
    out[static_cast<std::size_t>(n)] = Rgb{value(n, Colour::kRed), value(n, Colour::kGreen), value(n, Colour::kBlue)};
  return out;
}

std::optional<BoardKind> board_from_symbols(const ElfImage& image) {
  // If the image has the link routines of several boards, the first in table order wins.
  for (const BoardProfile& b : boards())
    if (image.find(b.link_routine)) return b.kind();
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
