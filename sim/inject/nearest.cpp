/*
 * Wraps the simulator's nearest-name search as a message ending that callers can append without
 * testing it.
 */
#include "nearest.h"

#include "sim/text/nearest_name.h"

namespace inject {

std::string did_you_mean(std::string_view typed, const std::vector<std::string>& names) {
  const std::optional<std::string> closest = sim::nearest_name(typed, names);
  return closest ? "; did you mean " + *closest + "?" : "";
}

}  // namespace inject
