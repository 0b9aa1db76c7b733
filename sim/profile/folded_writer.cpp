/*
 * Walks a run's call tree depth first and gives each stack of function names the cycles spent in
 * its last function itself. The path from the root is one vector shared by the whole walk, which
 * each visit extends and restores. A run without a root gives an empty map.
 */
#include "folded_writer.h"

#include <algorithm>
#include <functional>
#include <map>

namespace profile {

std::map<std::string, std::uint64_t> folded_stacks(const RunProfile& run,
                                                   const std::vector<std::string>& effects) {
  std::map<std::string, std::uint64_t> stacks;
  const CallNode* root = run.root();
  if (!root) return stacks;
  const auto& functions = run.code().functions();
  const auto name = [&](int f) -> const std::string& {
    return functions[static_cast<std::size_t>(f)].name;
  };
  const int main_function = run.code().find("main");
  std::vector<int> path;
  const std::function<void(const CallNode&)> visit = [&](const CallNode& node) {
    path.push_back(node.function);
    if (node.self_cycles > 0) {
      std::size_t first = 0;
      if (auto m = std::find(path.begin(), path.end(), main_function); m != path.end()) {
        first = static_cast<std::size_t>(m - path.begin());
        // For the path reset, main, fade, sine, main is at 1; if fade is among the effects, first
        // becomes 2 and the line is fade;sine, otherwise it is main;fade;sine.
        if (first + 1 < path.size() &&
            std::find(effects.begin(), effects.end(), name(path[first + 1])) != effects.end())
          ++first;
      }
      std::string line;
      for (std::size_t i = first; i < path.size(); ++i)
        (line += i > first ? ";" : "") += name(path[i]);
      // Nodes that differ only in their call sites give the same line, so their cycles are added
      // up.
      stacks[line] += node.self_cycles;
    }
    for (const auto& child : node.children) visit(*child);
    path.pop_back();
  };
  visit(*root);
  return stacks;
}

void write_folded(std::ostream& out, const RunProfile& run,
                  const std::vector<std::string>& effects) {
  for (const auto& [stack, cycles] : folded_stacks(run, effects))
    out << stack << ' ' << cycles << '\n';
}

}  // namespace profile
