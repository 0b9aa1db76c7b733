#include "sim/board_profile.h"

#include "sim/elf_image.h"

namespace sim {
namespace {

using chain::Line;

constexpr std::size_t at(Line l) { return static_cast<std::size_t>(l); }

BoardProfile make_trio() {
  BoardProfile p{BoardKind::kTrio, "trio", chain::DriverKind::kSixteenChannel, 3, 16, true, {}};
  p.lines[at(Line::kData)] = PinRef{3, 6};
  p.lines[at(Line::kMode)] = PinRef{3, 7};
  p.lines[at(Line::kShiftClock)] = PinRef{5, 1};
  p.lines[at(Line::kLatch)] = PinRef{5, 0};
  p.lines[at(Line::kBlank)] = PinRef{2, 3};
  return p;
}

BoardProfile make_twenty_four(BoardKind kind, std::string_view name, int drivers) {
  BoardProfile p{kind, name, chain::DriverKind::kTwentyFourChannel, drivers, 8 * drivers, false, {}};
  p.lines[at(Line::kData)] = PinRef{6, 4};
  p.lines[at(Line::kShiftClock)] = PinRef{6, 5};
  p.lines[at(Line::kLatch)] = PinRef{5, 5};
  p.lines[at(Line::kBlank)] = PinRef{5, 4};
  return p;
}

const BoardProfile kTrio = make_trio();
const BoardProfile kDuo = make_twenty_four(BoardKind::kDuo, "duo", 2);
const BoardProfile kSingle = make_twenty_four(BoardKind::kSingle, "single", 1);

}  // namespace

std::vector<Rgb> BoardProfile::colours(const std::vector<int>& channels) const {
  std::vector<Rgb> out(static_cast<std::size_t>(leds), Rgb{0, 0, 0});
  auto value = [&](int c) { return c < static_cast<int>(channels.size()) ? channels[c] & 0xFFF : 0; };
  for (int n = 0; n < leds; ++n) {
    out[n] = planar ? Rgb{value(n), value(16 + n), value(32 + n)}
                    : Rgb{value(3 * n), value(3 * n + 1), value(3 * n + 2)};
  }
  return out;
}

const BoardProfile& profile(BoardKind kind) {
  switch (kind) {
    case BoardKind::kTrio: return kTrio;
    case BoardKind::kDuo: return kDuo;
    case BoardKind::kSingle: return kSingle;
  }
  return kTrio;
}

std::optional<BoardKind> board_from_name(std::string_view name) {
  if (name == "trio") return BoardKind::kTrio;
  if (name == "duo") return BoardKind::kDuo;
  if (name == "single") return BoardKind::kSingle;
  return std::nullopt;
}

std::optional<BoardKind> board_from_symbols(const ElfImage& image) {
  if (image.find("SendGSData")) return BoardKind::kTrio;
  if (image.find("SendData")) return BoardKind::kDuo;
  if (image.find("sentdata")) return BoardKind::kSingle;
  return std::nullopt;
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
