#pragma once
// A save file for the GTKWave viewer beside a value change dump, so that
// `gtkwave FILE.vcd FILE.gtkw` opens on the wires, in the order given, zoomed to the first two
// frames: the whole recording when it is no longer, else its start up to the second latch, where
// every line has changed and each bit period is still about a pixel wide.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vcd {

struct SaveFile {
  std::filesystem::path dump;      // the VCD it belongs to
  std::string module_name;         // the VCD's scope
  std::vector<std::string> wires;  // shown top to bottom
  std::uint64_t end_time_ns = 0;   // the length of the recording
  // The second frame's latch, if the recording has one: the window ends a little after it.
  std::optional<std::uint64_t> second_latch_ns;
};

// The time the window spans, from 0.
std::uint64_t window_ns(const SaveFile& file);

// `dump` with its ending replaced by .gtkw.
std::filesystem::path save_file_path(const std::filesystem::path& dump);

void write_save_file(std::ostream& out, const SaveFile& file);

}  // namespace vcd
