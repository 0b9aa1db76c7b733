// A fault checked against the run it is for: the board's lines and drivers, the image's memory
// and symbols, the run's limits.
#include <iomanip>
#include <sstream>

#include "chip/memory_map.h"
#include "inject/fault.h"
#include "nearest.h"

namespace inject {
namespace {

namespace mm = chip::memory_map;

[[noreturn]] void fail(const std::string& message) { throw SpecError{message}; }

std::string hex(std::uint64_t v) {
  std::ostringstream out;
  out << "0x" << std::hex << std::uppercase << std::setw(8) << std::setfill('0') << v;
  return out.str();
}

// A moment is compared only with a limit in its own unit, and a limit that is not set allows any.
// The limit itself is already too late: with 2 s, at=2s is refused and at=1.9s passes.
void check_moment(const Moment& at, const char* key, const sim::Limits& limits) {
  if (at.seconds && limits.seconds && *at.seconds >= *limits.seconds) {
    std::ostringstream out;
    out << key << "=" << *at.seconds << " s: past the run's --seconds limit (" << *limits.seconds << " s)";
    fail(out.str());
  }
  if (at.cycle && limits.cycles && *at.cycle >= *limits.cycles)
    fail(std::string(key) + ": cycle " + std::to_string(*at.cycle) + " is past the run's cycle limit");
}

// The ends are summed in 64 bits, so a region reaching the top of the 32-bit space would not wrap
// to 0. Each region includes its base and excludes its end.
bool in_memory(std::uint64_t address) {
  return (address >= mm::kFlashBase && address < std::uint64_t{mm::kFlashBase} + mm::kFlashSize) ||
         (address >= mm::kSramBase && address < std::uint64_t{mm::kSramBase} + mm::kSramSize);
}

}  // namespace

// Relies on parse_fault for the ranges that need no board, such as after being at least 1. The
// fault is not const because flip-memory stores its resolved address in it.
void check_fault(Fault& f, const sim::ElfImage& image, const sim::BoardProfile& board,
                 const sim::Limits& limits) {
  const std::string board_name = "the " + std::string(board.name) + " board";
  switch (f.kind) {
    case Kind::kStuck:
      if (!board.lines[static_cast<std::size_t>(f.line)])
        fail(board_name + " has no " + std::string(sim::line_name(f.line)) + " line");
      // Only the start is held against the limits; until may lie past the run's end.
      check_moment(f.at, "from", limits);
      break;
    case Kind::kExtraEdge:
    case Kind::kMissingEdge:
    case Kind::kFlipData: {
      if (limits.frames && f.frame >= *limits.frames)
        fail("frame=" + std::to_string(f.frame) + ": past the run's --frames limit (" +
             std::to_string(*limits.frames) + ", frames 0 to " + std::to_string(*limits.frames - 1) + ")");
      // A frame's data, and the one extra clock pulse some links give after a latch.
      const std::uint64_t edges =
          std::uint64_t{static_cast<unsigned>(chain::channels_per_driver(board.driver) * board.drivers)} *
              chain::kGrayscaleBits +
          1;
      // Edges count from 0, so the count itself is the first bit refused: 16 channels, 2 drivers
      // and 12 bits per channel would give 385 edges, bits 0 to 384.
      if (f.bit >= edges)
        fail("bit=" + std::to_string(f.bit) + ": a frame on " + board_name + " has at most " +
             std::to_string(edges) + " shift-clock edges (bits 0 to " + std::to_string(edges - 1) + ")");
      break;
    }
    case Kind::kChainBreak:
      if (board.drivers < 2) fail(board_name + " has one driver: no chain to break");
      // With 4 drivers, after may be 1 to 3, since a break past the last one would cut nothing
      // off.
      if (f.after >= board.drivers)
        fail("after=" + std::to_string(f.after) + ": " + board_name + " has " +
             std::to_string(board.drivers) + " drivers; a break goes after driver 1" +
             (board.drivers > 2 ? " to " + std::to_string(board.drivers - 1) : ""));
      check_moment(f.at, "at", limits);
      break;
    case Kind::kBrownOut:
      check_moment(f.at, "at", limits);
      break;
    case Kind::kFlipMemory: {
      // Signed and 64 bits wide, so that a sum below 0 or past 32 bits is caught by the check
      // below instead of wrapping into a valid address when narrowed.
      std::int64_t address = f.address;
      if (!f.symbol.empty()) {
        const sim::Symbol* s = image.find(f.symbol);
        if (!s) {
          std::vector<std::string> names;
          for (const sim::Symbol& sym : image.symbols())
            if (!sym.function && !sym.plain.empty()) names.push_back(sym.plain);
          fail("symbol=" + f.symbol + ": the image has no such symbol" + did_you_mean(f.symbol, names));
        }
        // A symbol of size 0 has no known end, so its offset is bounded only by the memory check.
        // For 8 bytes, +7 is the last offset allowed.
        if (s->size > 0 && f.offset >= static_cast<std::int64_t>(s->size))
          fail("symbol=" + f.symbol + "+" + std::to_string(f.offset) + ": past its " +
               std::to_string(s->size) + " bytes");
        address = static_cast<std::int64_t>(s->address) + f.offset;
      }
      if (address < 0 || !in_memory(static_cast<std::uint64_t>(address)))
        fail("address " + hex(static_cast<std::uint64_t>(address)) + ": outside flash (" +
             hex(mm::kFlashBase) + " to " + hex(mm::kFlashBase + mm::kFlashSize - 1) + ") and SRAM (" +
             hex(mm::kSramBase) + " to " + hex(mm::kSramBase + mm::kSramSize - 1) + ")");
      f.address = static_cast<std::uint32_t>(address);
      check_moment(f.at, "at", limits);
      break;
    }
  }
}

std::vector<Fault> read_faults(const std::vector<std::string>& specs, const sim::ElfImage& image,
                               const sim::BoardProfile& board, const sim::Limits& limits) {
  std::vector<Fault> faults;
  for (const std::string& text : specs) {
    // A fault is ASCII by its grammar; anything else is not echoed to the terminal.
    for (std::size_t i = 0; i < text.size(); ++i)
      if (static_cast<unsigned char>(text[i]) < 0x20 || static_cast<unsigned char>(text[i]) > 0x7E)
        throw SpecError{"--inject: byte " + std::to_string(i) + " of a fault is not printable ASCII " +
                        "(KIND:KEY=VALUE,...)"};
    // Messages raised inside the try gain the fault's text as a prefix; the ASCII check stays
    // outside, so that its message does not carry the text.
    try {
      Fault f = parse_fault(text);
      check_fault(f, image, board, limits);
      const auto on_edge = [](const Fault& x) {
        return x.kind == Kind::kExtraEdge || x.kind == Kind::kMissingEdge || x.kind == Kind::kFlipData;
      };
      // Edge faults of different kinds clash as well: extra-edge and flip-data both at frame 3,
      // bit 5 are refused. Flip-memory's bit counts within a byte, so on_edge leaves that kind
      // out.
      for (const Fault& earlier : faults)
        if (on_edge(f) && on_edge(earlier) && earlier.frame == f.frame && earlier.bit == f.bit)
          throw SpecError{"frame=" + std::to_string(f.frame) + ",bit=" + std::to_string(f.bit) +
                          ": --inject " + earlier.text + " is on that edge already"};
      faults.push_back(std::move(f));
    } catch (const SpecError& e) {
      throw SpecError{"--inject " + text + ": " + e.message};
    }
  }
  return faults;
}

}  // namespace inject
