#pragma once
// Faults injected into a run, as `--inject` names them: KIND:KEY=VALUE,... Each kind models one
// way a board goes wrong outside the firmware:
//
//   stuck:line=LINE,level=0|1,from=WHEN[,until=WHEN]   a link line held at a level
//   extra-edge:frame=N,bit=B                            one shift-clock pulse too many, at bit B
//   missing-edge:frame=N,bit=B                          the shift-clock pulse of bit B lost
//   flip-data:frame=N,bit=B                             the data line inverted for bit B
//   chain-break:after=K[,at=WHEN]                       the drivers past driver K see no edges
//   brown-out:at=WHEN[,drivers=keep|lose]               the core resets; the drivers keep their
//                                                       latched values or lose them
//   flip-memory:address=ADDR|symbol=NAME[+OFF],bit=B,at=WHEN   one bit of flash or SRAM inverted
//
// WHEN is simulated time with its unit (2.5s, 300ms, 40us) or a cycle (120000cycles). Frame N and
// bit B count as the firmware sends them: frame N is the run's frame N without the fault (its
// index in the frame log), bit B the B-th rising shift-clock edge after the latch before it, from
// 0. Drivers count from 1, driver 1 being the one on the board's data line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/driver_chain.h"
#include "sim/board/board_profile.h"
#include "sim/image/elf_image.h"
#include "sim/run/run_records.h"

namespace inject {

enum class Kind { kStuck, kExtraEdge, kMissingEdge, kFlipData, kChainBreak, kBrownOut, kFlipMemory };

// A moment of the run: simulated seconds or a cycle.
struct Moment {
  std::optional<double> seconds;
  std::optional<std::uint64_t> cycle;
};

struct Fault {
  Kind kind = Kind::kStuck;
  std::string text;  // as given
  // stuck
  chain::Line line = chain::Line::kData;
  bool level = false;
  std::optional<Moment> until;
  // extra-edge, missing-edge, flip-data
  std::uint64_t frame = 0;
  std::uint64_t bit = 0;  // also flip-memory's bit in its byte
  // chain-break
  int after = 0;
  // brown-out
  bool drivers_keep = true;
  // flip-memory: the address, or the symbol (and offset) it resolves from
  std::uint32_t address = 0;
  std::string symbol;
  std::int64_t offset = 0;
  // stuck's from, chain-break's, brown-out's and flip-memory's at
  Moment at;
};

// One line of what is wrong, for "boardsim: --inject TEXT: ...", with "did you mean" where a
// near name exists.
struct SpecError {
  std::string message;
};

// Reads one fault as written. Throws SpecError.
Fault parse_fault(std::string_view text);
// Checks a fault against the image, its board and the run's limits, and resolves a symbol to its
// address: a line the board lacks, a driver it does not have, an address outside flash and SRAM, a
// symbol the image lacks, a moment or a frame past the run's limit. Throws SpecError.
void check_fault(Fault& fault, const sim::ElfImage& image, const sim::BoardProfile& board,
                 const sim::Limits& limits);
// Both, for every fault in order: the one entry for a run, a diff or a scenario step. Throws
// SpecError naming the fault.
std::vector<Fault> read_faults(const std::vector<std::string>& specs, const sim::ElfImage& image,
                               const sim::BoardProfile& board, const sim::Limits& limits);

// The kind's name as specs spell it ("extra-edge").
std::string_view kind_name(Kind kind);
// "2.5 s" or "cycle 120000".
std::string moment_text(const Moment& at);

}  // namespace inject
