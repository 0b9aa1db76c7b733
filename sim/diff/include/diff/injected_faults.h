#pragma once
// The faults put into NEW's run (`boardsim diff --inject`), as the diff's JSON and page show them
// beside the show's differences: where each took effect, and the run's verdict in its own words.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace diff {

struct InjectedFault {
  std::string fault;  // as written
  // Where it took effect in NEW's run (none: the run ended first): its moment, and the index of
  // the next frame to latch then.
  std::optional<double> seconds;
  std::optional<std::uint64_t> cycle;
  std::optional<std::uint64_t> frame;
  std::optional<double> released_s;  // a stuck line's release
};

struct InjectedFaults {
  std::vector<InjectedFault> faults;
  std::vector<std::string> summary;  // the text report's lines of the faults and their verdict
};

}  // namespace diff
