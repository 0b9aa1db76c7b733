#pragma once
// Reading a scenario file: bounded (its size, its nesting, its aliases) before the YAML is taken
// apart, every key and value checked, and every effect, LED and link line it names checked against
// its image, so that a bad file is one line naming its file, line and column before anything runs.
#include <cstdint>
#include <memory>
#include <string>

#include "scenario/scenario.h"
#include "sim/image/elf_image.h"

namespace scenario {

// "FILE:LINE:COLUMN: what is wrong" (FILE alone when the file cannot be read).
struct InputError {
  std::string message;
};

inline constexpr std::uintmax_t kMaxFileBytes = 1 << 20;
inline constexpr int kMaxDepth = 32;               // nested sequences and maps
inline constexpr int kMaxAliases = 64;             // uses of an anchor
inline constexpr std::size_t kMaxNodes = 100'000;  // nodes looked at, aliases expanded

struct LoadedFile {
  ScenarioFile file;
  std::unique_ptr<sim::ElfImage> image;
};

// Throws InputError.
LoadedFile read_scenario_file(const std::string& path);

}  // namespace scenario
