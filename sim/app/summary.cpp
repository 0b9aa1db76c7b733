#include "summary.h"

#include <cstdio>
#include <string>

#include "display_name.h"

namespace boardsim {

std::string fault_line(const sim::Fault& f) {
  char pc[16];
  std::snprintf(pc, sizeof pc, "0x%08x", f.pc);
  return printable(f.cause + " at PC " + pc + " (" + f.where + ")");
}

namespace {

// The usual cost of one bit of each value, between consecutive rising edges of the shift clock.
void print_link_cost(std::ostream& out, const sim::LinkCost& cost, std::uint32_t mclk_hz) {
  char line[256];
  std::snprintf(line, sizeof line, "link: %llu bits shifted", static_cast<unsigned long long>(cost.bits_shifted()));
  out << line;
  for (const bool bit : {true, false}) {
    const auto& c = cost.cost(bit);
    if (!c.usual_instructions()) continue;
    std::snprintf(line, sizeof line, "; a %d-bit %llu instructions, %llu cycles", bit ? 1 : 0,
                  static_cast<unsigned long long>(*c.usual_instructions()),
                  static_cast<unsigned long long>(*c.usual_cycles()));
    out << line;
  }
  out << (cost.cost(true).bits() + cost.cost(false).bits() > 0 ? " (most common, edge to edge)\n" : "\n");
  if (const auto& frame = cost.grayscale_frame(); frame && mclk_hz > 0) {
    std::snprintf(line, sizeof line, "grayscale frame: %llu bits, %llu cycles from first bit to latch, %.3f ms at %.3f MHz\n",
                  static_cast<unsigned long long>(frame->bits), static_cast<unsigned long long>(frame->cycles),
                  1e3 * static_cast<double>(frame->cycles) / mclk_hz, mclk_hz / 1e6);
    out << line;
  }
}

}  // namespace

void print_summary(std::ostream& out, sim::Simulator& s, const std::string& ended) {
  char line[256];
  const auto& b = s.board();
  out << "board: " << b.name << " (" << b.drivers << " x "
      << b.channels_per_driver() << "-channel drivers, " << b.leds
      << " LEDs)\n";
  out << "ended: " << printable(ended) << "\n";
  if (s.has_show_loop()) out << "show passes completed: " << s.passes_completed() << "\n";
  std::snprintf(line, sizeof line, "frames: %llu (dot correction %llu, grayscale %llu)\n",
                static_cast<unsigned long long>(s.frames()),
                static_cast<unsigned long long>(s.frames_of(chain::FrameKind::kDotCorrection)),
                static_cast<unsigned long long>(s.frames_of(chain::FrameKind::kGrayscale)));
  out << line;
  print_link_cost(out, s.link_cost(), s.mclk_hz());
  if (!s.effect_segments().empty()) {
    out << "effect timeline:\n";
    std::snprintf(line, sizeof line, "  %-42s %11s %8s %10s\n", "effect", "first frame", "frames", "seconds");
    out << line;
    for (const auto& seg : s.effect_segments()) {
      const bool running = &seg == &s.effect_segments().back() && s.effect_running();
      const double end = running ? s.seconds() : seg.end_s;
      // Padded by characters, not bytes, so that a name beyond ASCII keeps the columns.
      std::snprintf(line, sizeof line, " %11llu %8llu %10.3f\n", static_cast<unsigned long long>(seg.first_frame),
                    static_cast<unsigned long long>(seg.frames), end - seg.start_s);
      out << "  " << padded(display_name(seg.effect), 42) << line;
    }
  }
  const sim::StackUse st = s.stack_use();
  std::snprintf(line, sizeof line, "stack: %u of %u bytes used (lowest address written 0x%08x)\n", st.used(),
                st.size(), st.lowest);
  out << line;
  std::snprintf(line, sizeof line, "cycles: %llu, instructions: %llu, simulated time: %.6f s (MCLK now %.3f MHz)\n",
                static_cast<unsigned long long>(s.cycles()), static_cast<unsigned long long>(s.instructions()),
                s.seconds(), s.mclk_hz() / 1e6);
  out << line;
  out << "cycle model: Cortex-M4 timings with zero-wait-state memory (an estimate)\n";
  out << "faults: " << (s.fault() ? fault_line(*s.fault()) : std::string("none")) << "\n";
}

}  // namespace boardsim
