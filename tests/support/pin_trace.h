#pragma once
// Helpers over the host backend's event log: which pin events touch a line, and the data level at
// each rising shift-clock edge.
#include <cstdint>
#include <span>
#include <vector>

#include "platform_host/recorder.h"

namespace test_support {

template <typename P>
bool touches(const platform_host::Event& e) {
  return e.kind == platform_host::EventKind::kPinLevel && e.port == P::port && (e.pins & P::mask);
}

// The data line's level at every rising edge of the shift clock, in order (1 = first bit sent).
template <typename Data, typename Clock>
std::vector<int> bits_on_rising_edges(std::span<const platform_host::Event> events) {
  std::vector<int> bits;
  int data = 0;
  int clock = 0;
  for (const auto& e : events) {
    if (touches<Data>(e)) data = static_cast<int>(e.value);
    if (touches<Clock>(e)) {
      if (e.value != 0 && clock == 0) bits.push_back(data);
      clock = static_cast<int>(e.value);
    }
  }
  return bits;
}

}  // namespace test_support
