#pragma once
// Source paths as the image records them, with the build's folder mapped to the user's.
#include <optional>
#include <string>
#include <vector>

namespace profile {

struct SourcePrefix {
  std::string from;  // a leading folder of the recorded path
  std::string to;    // what replaces it
};

// "OLD=NEW"; nullopt when there is no '=' or OLD is empty.
std::optional<SourcePrefix> parse_source_prefix(const std::string& text);
// Each of `texts` as parse_source_prefix reads it, those that are not OLD=NEW left out.
std::vector<SourcePrefix> parse_source_prefixes(const std::vector<std::string>& texts);
// The path with the first prefix that starts it (at a folder boundary) replaced.
std::string map_source_path(const std::string& path, const std::vector<SourcePrefix>& prefixes);

}  // namespace profile
