#pragma once
// The calls main makes: each call's place, where it returns to and the function it calls. The
// functions main calls are the effects a scenario can name (the names the show tracker gives).
#include <cstdint>
#include <string>
#include <vector>

#include "sim/image/elf_image.h"

namespace scenario {

struct MainCall {
  std::uint32_t site;     // the call instruction
  std::uint32_t returns;  // the instruction after it
  std::uint32_t target;
  std::string effect;  // the callee's plain name; empty when no function is there
};

std::vector<MainCall> main_calls(const sim::ElfImage& image);
// The effects main calls, each once, in the order of their first call.
std::vector<std::string> effect_names(const std::vector<MainCall>& calls);

}  // namespace scenario
