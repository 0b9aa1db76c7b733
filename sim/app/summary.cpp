/*
 * Prints a run's closing report from the counters the simulator holds, and the one-line form of a
 * fault. print_summary() writes the lines in a fixed order and hands the two longer parts to
 * print_link_cost() and print_effect_timeline(), which leave out figures the run did not produce.
 * Nothing is accumulated here between calls: each total is worked out anew from the simulator.
 * Most numbers pass through a local buffer with snprintf, so the stream's own formatting state
 * plays no part in them.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/display_name.h"

namespace boardsim {

// The PC takes 10 characters and its terminator, so 16 bytes are enough. printable() is applied to
// the whole line, cause and symbol included.
std::string fault_line(const sim::Fault& f) {
  char pc[16];
  std::snprintf(pc, sizeof pc, "0x%08x", f.pc);
  return printable(f.cause + " at PC " + pc + " (" + f.where + ")");
}

namespace {

// The usual cost of one bit of each value, between consecutive rising edges of the shift clock.
// The count of rising edges is told apart into the latched frames' bits and the rest: on the
// 16-channel link one more clock pulse follows each grayscale latch.
void print_link_cost(std::ostream& out, const sim::Simulator& s) {
  const sim::LinkCost& cost = s.link_cost();
  const std::uint32_t mclk_hz = s.time().mclk_hz();
  // Widened before multiplying, so the products below are 64-bit. Two drivers of 16 channels give
  // 32 channels.
  const auto channels =
      static_cast<std::uint64_t>(s.board().drivers) * s.board().channels_per_driver();
  const std::uint64_t grayscale = s.frames().of(chain::FrameKind::kGrayscale);
  const std::uint64_t dot_correction_bits =
      std::uint64_t{chain::kDotCorrectionBits} * s.frames().of(chain::FrameKind::kDotCorrection);
  const std::uint64_t grayscale_bits = std::uint64_t{chain::kGrayscaleBits} * grayscale;
  // Each latched frame carries its kind's number of bits for every channel. With 32 channels, a
  // frame kind of 10 bits a channel would account for 320 clock edges per frame.
  const std::uint64_t in_frames = channels * (dot_correction_bits + grayscale_bits);
  char line[256];
  std::snprintf(line, sizeof line, "link: %llu bits shifted", static_cast<unsigned long long>(cost.bits_shifted()));
  out << line;
  // The values are unsigned: without this test a count below in_frames would wrap to a huge
  // surplus. When the two are equal the line gets no breakdown.
  if (cost.bits_shifted() > in_frames) {
    const std::uint64_t extra = cost.bits_shifted() - in_frames;
    // The pulse after the last latch may be still to come when the run stops.
    const bool after_latches = extra <= grayscale && extra + 1 >= grayscale;
    // The surplus is put down to the latches only when it equals their number or is one short of
    // it. After 5 grayscale latches, 5 or 4 extra pulses qualify, while 3 or 6 keep this neutral
    // wording.
    const char* what = "outside latched frames";
    // A single pulse needs its own wording: with one latch it followed that latch, with two it
    // followed all but the last.
    if (after_latches && extra == 1 && grayscale == 1)
      what = "extra clock pulse after each grayscale latch";
    else if (after_latches)
      what = extra == grayscale ? "extra clock pulses, one after each grayscale latch"
             : extra == 1       ? "extra clock pulse, one after each grayscale latch but the last"
                                : "extra clock pulses, one after each grayscale latch but the last";
    std::snprintf(line, sizeof line, " (%llu of the frames' data and %llu %s)",
                  static_cast<unsigned long long>(in_frames),
                  static_cast<unsigned long long>(extra), what);
    out << line;
  }
  for (const bool bit : {true, false}) {
    const auto& c = cost.cost(bit);
    // A bit value that has no usual cost is left out, which also keeps the dereferences below
    // valid.
    if (!c.usual_instructions()) continue;
    std::snprintf(line, sizeof line, "; a %d-bit %llu instructions, %llu cycles", bit ? 1 : 0,
                  static_cast<unsigned long long>(*c.usual_instructions()),
                  static_cast<unsigned long long>(*c.usual_cycles()));
    out << line;
  }
  // Ends the link line in either case; the note on how the costs were measured appears only when
  // some bits were.
  out << (cost.cost(true).bits() + cost.cost(false).bits() > 0 ? " (most common, edge to edge)\n" : "\n");
  // The clock is a divisor below, so zero skips the line. 16000 cycles at 16 MHz print as 1.000
  // ms.
  if (const auto& frame = cost.grayscale_frame(); frame && mclk_hz > 0) {
    std::snprintf(line, sizeof line, "grayscale frame: %llu bits, %llu cycles from first bit to latch, %.3f ms at %.3f MHz\n",
                  static_cast<unsigned long long>(frame->bits), static_cast<unsigned long long>(frame->cycles),
                  1e3 * static_cast<double>(frame->cycles) / mclk_hz, mclk_hz / 1e6);
    out << line;
  }
}

// One row per effect, in the order each first played, summed over every time it played.
void print_effect_timeline(std::ostream& out, const sim::Simulator& s) {
  if (s.show().segments().empty()) return;
  struct Row {
    std::string effect;
    std::uint64_t first_frame, runs, frames;
    double seconds;
  };
  std::vector<Row> rows;
  for (const auto& seg : s.show().segments()) {
    // Only the last segment can still be open. It has no final end yet, so its length is counted
    // up to the present simulated time.
    const bool running = &seg == &s.show().segments().back() && s.show().segment_open();
    const double seconds = (running ? s.seconds() : seg.end_s) - seg.start_s;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const Row& r) { return r.effect == seg.effect; });
    if (row == rows.end()) {
      rows.push_back({seg.effect, seg.first_frame, 0, 0, 0});
      // push_back() may move the rows and leave the old iterator dangling, so it is taken again.
      // The new row starts at zero and the sums below add this first segment like any later one:
      // segments A, B, A of 10, 5 and 10 s give A 2 runs and 20 s, B 1 run and 5 s.
      row = rows.end() - 1;
    }
    ++row->runs;
    row->frames += seg.frames;
    row->seconds += seconds;
  }
  char line[256];
  // Summed over the passes, so that a long run stays short; runs: how often the effect played.
  if (s.show().has_loop() && s.show().passes_completed() > 1)
    out << "effect timeline, each effect over " << s.show().passes_completed() << " show passes:\n";
  else
    out << "effect timeline:\n";
  // These widths must match those of the rows below: two spaces, 42 for the name, then 11, 5, 8
  // and 10, each after a space.
  std::snprintf(line, sizeof line, "  %-42s %11s %5s %8s %10s\n", "effect", "first frame", "runs",
                "frames", "seconds");
  out << line;
  for (const Row& r : rows) {
    // Padded by characters, not bytes, so that a name beyond ASCII keeps the columns.
    std::snprintf(line, sizeof line, " %11llu %5llu %8llu %10.3f\n", static_cast<unsigned long long>(r.first_frame),
                  static_cast<unsigned long long>(r.runs), static_cast<unsigned long long>(r.frames), r.seconds);
    out << "  " << padded(display_name(r.effect), 42) << line;
  }
}

}  // namespace

// The simulator is only asked for its state here, so the caller must have finished the run before
// the figures can be final.
void print_summary(std::ostream& out, sim::Simulator& s, const std::string& ended) {
  char line[256];
  const auto& b = s.board();
  out << "board: " << b.name << " (" << b.drivers << " x "
      << b.channels_per_driver() << "-channel drivers, " << b.leds
      << " LEDs)\n";
  out << "ended: " << printable(ended) << "\n";
  if (s.show().has_loop()) out << "show passes completed: " << s.show().passes_completed() << "\n";
  std::snprintf(line, sizeof line, "frames: %llu (dot correction %llu, grayscale %llu)\n",
                static_cast<unsigned long long>(s.frames().total()),
                static_cast<unsigned long long>(s.frames().of(chain::FrameKind::kDotCorrection)),
                static_cast<unsigned long long>(s.frames().of(chain::FrameKind::kGrayscale)));
  out << line;
  print_link_cost(out, s);
  print_effect_timeline(out, s);
  const sim::StackUse st = s.stack().use();
  std::snprintf(line, sizeof line, "stack: %u of %u bytes used (lowest address written 0x%08x)\n", st.used(),
                st.size(), st.lowest);
  out << line;
  // The clock shown is the one in force at the end; if the program changed it on the way, cycles
  // divided by it do not give the simulated time.
  std::snprintf(line, sizeof line, "cycles: %llu, instructions: %llu, simulated time: %.6f s (MCLK now %.3f MHz)\n",
                static_cast<unsigned long long>(s.cycles()), static_cast<unsigned long long>(s.instructions()),
                s.seconds(), s.time().mclk_hz() / 1e6);
  out << line;
  out << "cycle model: Cortex-M4 timings with zero-wait-state memory (an estimate)\n";
  out << "faults: " << (s.fault() ? fault_line(*s.fault()) : std::string("none")) << "\n";
}

}  // namespace boardsim
