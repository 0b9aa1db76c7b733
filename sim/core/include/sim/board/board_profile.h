#pragma once
// The boards: the rows of the board table (board_table.h), found by name, by kind or by the link
// routine an image has, and listed for people.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "sim/board/board_row.h"
#include "sim/board/board_table.h"

namespace sim {

class ElfImage;

// Every board, in the order of the table.
constexpr std::span<const BoardProfile> boards() { return kBoardTable; }

constexpr std::optional<BoardKind> board_from_name(std::string_view name) {
  for (std::size_t row = 0; row < std::size(kBoardTable); ++row)
    if (kBoardTable[row].name == name) return BoardKind(row);
  return std::nullopt;
}

constexpr const BoardProfile& profile(BoardKind kind) { return kBoardTable[kind.row_]; }

constexpr BoardKind BoardProfile::kind() const { return *board_from_name(name); }

// A board that code names: a name the table lacks fails to compile.
consteval BoardKind named_board(std::string_view name) {
  const std::optional<BoardKind> kind = board_from_name(name);
  if (!kind) throw "the board table has no row of this name";
  return *kind;
}

inline constexpr BoardKind BoardKind::kTrio = named_board("trio");
inline constexpr BoardKind BoardKind::kDuo = named_board("duo");
inline constexpr BoardKind BoardKind::kSingle = named_board("single");

// The first board whose link routine the image has.
std::optional<BoardKind> board_from_symbols(const ElfImage& image);
// The boards' names, or their link routines, as a list for people: "trio, duo or single".
std::string board_names();
std::string link_routines();

// The role name of a line, as the VCD and the frames use it.
std::string_view line_name(chain::Line line);

}  // namespace sim
