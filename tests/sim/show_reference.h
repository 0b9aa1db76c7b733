#pragma once
// An independent reference of the shows, written from the rules of the effects: the frames each
// image must latch, in order, with the effect that sends each.
#include <string>
#include <vector>

namespace show_reference {

struct Frame {
  bool dot_correction;
  std::vector<int> values;  // channel order
  std::string effect;
  long wait_after = 0;  // busy-wait cycles between this frame and the next
};

// One pass of trio-effects' show loop, preceded by its dot-correction frame.
std::vector<Frame> trio_effects_start();
// One pass of duo-effects' show loop.
std::vector<Frame> duo_effects_pass();
// One breath of single-breath.
std::vector<Frame> single_breath_breath();

// The brightness curve, from its rule.
int curve(int level);

}  // namespace show_reference
