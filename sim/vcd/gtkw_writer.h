#pragma once
// A save file for the GTKWave viewer beside a value change dump, so that
// `gtkwave FILE.vcd FILE.gtkw` opens on the wires, in the order given, zoomed to the whole
// recording.
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace vcd {

struct SaveFile {
  std::filesystem::path dump;      // the VCD it belongs to
  std::string module_name;         // the VCD's scope
  std::vector<std::string> wires;  // shown top to bottom
  std::uint64_t end_time_ns = 0;   // the length of the recording
};

// `dump` with its ending replaced by .gtkw.
std::filesystem::path save_file_path(const std::filesystem::path& dump);

void write_save_file(std::ostream& out, const SaveFile& file);

}  // namespace vcd
