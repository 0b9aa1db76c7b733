/*
 * Writes the outcome of a comparison as text: either a block that describes the first difference
 * or one line that sums up the frames found equal. A Difference with `ended` set takes a short
 * path of its own, because just one of its two frames holds data. Otherwise effect and latch
 * moment are printed for orientation, and the lines for kind, values and timing follow where those
 * differ.
 */
#include "compare/difference_report.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "compare/channel_names.h"

namespace compare {
namespace {

std::string kind_name(chain::FrameKind kind) {
  return kind == chain::FrameKind::kGrayscale ? "grayscale" : "dot correction";
}

std::string moment(const sim::FrameRecord& f) {
  char text[64];
  // The cast makes the argument match %llu whatever 64-bit type the cycle count has on the
  // platform.
  std::snprintf(text, sizeof text, "%.9f s, cycle %llu", f.time_s,
                static_cast<unsigned long long>(f.cycle));
  return text;
}

// A time shift in the unit that suits it, with its sign.
std::string duration(double seconds) {
  char text[32];
  // The plus flag prints the sign of a positive shift too: 0.000003 s becomes "+3.000 us" and
  // -0.0025 s becomes "-0.002500 s".
  if (std::fabs(seconds) < 1e-3)
    std::snprintf(text, sizeof text, "%+.3f us", seconds * 1e6);
  else
    std::snprintf(text, sizeof text, "%+.6f s", seconds);
  return text;
}

}  // namespace

void print_difference(std::ostream& out, const Difference& d, const sim::BoardProfile& board,
                      std::string_view reference_name, std::uint32_t mclk_hz) {
  out << "compare: differs from " << reference_name << " at frame " << d.run.index << "\n";
  if (d.ended) {
    // The side that ended has nothing but its index filled in, so effect and moment must come from
    // the other side's frame.
    if (d.ended->run) {
      out << "  ended:   the run ended after " << d.run.index
          << (d.run.index == 1 ? " frame (" : " frames (") << d.ended->why
          << "); the reference goes on (" << d.ended->where << ")\n";
      out << "  reference frame: " << d.reference.effect << ", latched " << moment(d.reference)
          << "\n";
    } else {
      out << "  ended:   " << d.ended->why << "; the run goes on\n";
      out << "  run frame: " << d.run.effect << ", latched " << moment(d.run) << "\n";
    }
    return;
  }
  // find_difference() does not compare effects, so two different names here are a hint for the
  // reader and no difference in themselves.
  out << "  effect:  " << d.run.effect << " (reference: " << d.reference.effect << ")\n";
  out << "  latched: " << moment(d.run) << " (reference: " << moment(d.reference) << ")\n";
  if (d.kind)
    out << "  kind:    " << kind_name(d.run.kind) << " (reference: " << kind_name(d.reference.kind)
        << ")\n";
  if (!d.channels.empty()) {
    out << "  values:  " << d.channels.size()
        << (d.channels.size() == 1 ? " channel differs" : " channels differ");
    // The count printed above covers the whole list, even when the names stop at kChannelsListed.
    for (std::size_t i = 0; i < d.channels.size() && i < kChannelsListed; ++i) {
      const ChannelDifference& c = d.channels[i];
      out << (i ? ", " : ": ") << channel_name(board, c.channel) << " " << c.run << " (reference "
          << c.reference << ")";
    }
    if (d.channels.size() > kChannelsListed) out << ", ...";
    out << "\n";
  }
  if (d.shift) {
    const Shift& s = *d.shift;
    // Converted before dividing, since integer division would drop the fraction: 24 cycles at 48
    // MHz are 0.5 us, not 0.
    const double seconds = static_cast<double>(s.cycles) / mclk_hz;
    out << "  timing:  latched " << s.cycles << (s.cycles == 1 ? " cycle " : " cycles ")
        << (s.later ? "later" : "earlier") << " than the reference ("
        << duration(s.later ? seconds : -seconds) << ")\n";
  }
}

void print_compared(std::ostream& out, std::uint64_t equal_frames, const CompareOptions& options,
                    std::string_view reference_name) {
  out << "compared with " << reference_name << ": " << equal_frames
      << (equal_frames == 1 ? " frame" : " frames") << " equal in kind and values";
  // Without timing neither phrase is printed, as latch cycles were not compared then; `options`
  // must be those the comparison ran with.
  if (options.timing && options.tolerance == 0) out << " and latched at the same cycle";
  if (options.timing && options.tolerance > 0)
    out << " and latched within " << options.tolerance
        << (options.tolerance == 1 ? " cycle" : " cycles");
  out << "\n";
}

}  // namespace compare
