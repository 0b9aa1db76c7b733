/*
 * Reads OLD=NEW folder mappings and applies the first that fits a recorded path, leaving a path
 * that none fits unchanged.
 */
#include "profile/source_prefix.h"

#include <utility>

namespace profile {

std::optional<SourcePrefix> parse_source_prefix(const std::string& text) {
  // The first '=' splits, so NEW may hold more of them: "a=b=c" maps "a" to "b=c".
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return std::nullopt;
  return SourcePrefix{text.substr(0, eq), text.substr(eq + 1)};
}

std::vector<SourcePrefix> parse_source_prefixes(const std::vector<std::string>& texts) {
  std::vector<SourcePrefix> out;
  out.reserve(texts.size());
  for (const std::string& t : texts)
    if (auto p = parse_source_prefix(t)) out.push_back(std::move(*p));
  return out;
}

std::string map_source_path(const std::string& path, const std::vector<SourcePrefix>& prefixes) {
  for (const SourcePrefix& p : prefixes) {
    // Trailing slashes are dropped, so "/build/" and "/build" act alike; a lone "/" stays.
    std::string from = p.from;
    while (from.size() > 1 && from.back() == '/') from.pop_back();
    if (path.compare(0, from.size(), from) != 0) continue;
    // Requires a folder boundary after the match: "/src" must not claim "/srcs/a.c".
    if (path.size() > from.size() && path[from.size()] != '/' && from != "/") continue;
    std::string to = p.to;
    while (to.size() > 1 && to.back() == '/') to.pop_back();
    if (to.empty()) {
      // An empty NEW strips the folder: what is under it becomes relative, the folder itself ".".
      std::string rest = path.substr(from.size());
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      return rest.empty() ? "." : rest;
    }
    return to + path.substr(from.size());
  }
  return path;
}

}  // namespace profile
