#include "vcd/gtkw_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vcd {
namespace {

// The window the save file asks for, and the part of it that shows the waves: the viewer gives the
// signal tree and the names about 460 pixels of it (more than the widths asked for here), and the
// window is filled to 900 pixels, leaving the end of the span in view.
constexpr int kWindowWidth = 1400, kWindowHeight = 500;
constexpr int kTreeWidth = 180, kNamesWidth = 160;
constexpr int kWaveWidth = 900;
// The viewer's zoom z draws 2^-z time units over 200 pixels.
constexpr double kPixelsPerZoomUnit = 200;

}  // namespace

std::filesystem::path save_file_path(const std::filesystem::path& dump) {
  std::filesystem::path p = dump;
  return p.replace_extension(".gtkw");
}

std::uint64_t window_ns(const SaveFile& f) {
  if (!f.second_latch_ns) return f.end_time_ns;
  // Room after the latch for the strobes that follow it.
  return std::min(f.end_time_ns, *f.second_latch_ns + *f.second_latch_ns / 20);
}

void write_save_file(std::ostream& out, const SaveFile& f) {
  const double units_per_pixel = std::max(1.0, static_cast<double>(window_ns(f))) / kWaveWidth;
  char zoom[64];
  std::snprintf(zoom, sizeof zoom, "*%.6f -1", -std::log2(units_per_pixel * kPixelsPerZoomUnit));
  out << "[*] GTKWave save file: the link lines of a boardsim run\n"
      << "[dumpfile] \"" << std::filesystem::absolute(f.dump).lexically_normal().string() << "\"\n"
      << "[timestart] 0\n"
      << "[size] " << kWindowWidth << " " << kWindowHeight << "\n"
      << "[pos] -1 -1\n"
      << zoom;
  for (int marker = 0; marker < 26; ++marker) out << " -1";  // the named markers, unset
  out << "\n"
      << "[treeopen] " << f.module_name << ".\n"
      << "[sst_width] " << kTreeWidth << "\n"
      << "[signals_width] " << kNamesWidth << "\n"
      << "[sst_expanded] 1\n"
      << "[sst_vpaned_height] 120\n"
      << "@28\n";  // one-bit traces, drawn as levels
  for (const std::string& w : f.wires) out << f.module_name << "." << w << "\n";
  out << "[pattern_trace] 1\n[pattern_trace] 0\n";
}

}  // namespace vcd
