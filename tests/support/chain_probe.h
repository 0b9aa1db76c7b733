/*
 * Translates port-and-mask pin events into changes of named chain lines through a wiring table. A
 * probe is built on one table, fed events in the order they happened, then read for the frames its
 * chain reported. Chain state carries over between feeds, so a run may arrive in batches.
 */
#pragma once
// Feeds the host backend's pin events into a driver chain model and collects the latched frames.
#include <cstdint>
#include <span>
#include <vector>

#include "board/trio_pins.h"
#include "board/twenty_four_channel_pins.h"
#include "chain/driver_chain.h"
#include "platform_host/recorder.h"

namespace test_support {

struct LineWiring {
  std::uint8_t port;
  std::uint8_t mask;
  chain::Line line;
};

template <typename P>
constexpr LineWiring wire(chain::Line line) {
  return {P::port, P::mask, line};
}

inline constexpr LineWiring kTrioWiring[] = {
    wire<trio_pins::DataLine>(chain::Line::kData),
    wire<trio_pins::ShiftClockLine>(chain::Line::kShiftClock),
    wire<trio_pins::LatchLine>(chain::Line::kLatch),
    wire<trio_pins::BlankLine>(chain::Line::kBlank),
    wire<trio_pins::ModeLine>(chain::Line::kMode),
};

// Has no kMode entry, so a probe on this table never sets that line.
inline constexpr LineWiring kTwentyFourChannelWiring[] = {
    wire<twenty_four_channel_pins::DataLine>(chain::Line::kData),
    wire<twenty_four_channel_pins::ShiftClockLine>(chain::Line::kShiftClock),
    wire<twenty_four_channel_pins::LatchLine>(chain::Line::kLatch),
    wire<twenty_four_channel_pins::BlankLine>(chain::Line::kBlank),
};

class ChainProbe {
 public:
  ChainProbe(chain::DriverKind kind, int drivers, std::span<const LineWiring> wiring)
      : chain_(kind, drivers), wiring_(wiring) {
    // The callback keeps this probe's address, so the probe must stay in place while fed.
    chain_.on_frame([this](const chain::Frame& f) { frames_.push_back(f); });
  }

  // A pin-level event changes every wired line whose pin is in the event's mask.
  void feed(const platform_host::Event& e) {
    if (e.kind != platform_host::EventKind::kPinLevel) return;
    // No early exit: pins 0x05 on a port with lines at 0x01 and 0x04 sets both, in table order, at
    // the same cycle.
    for (const auto& w : wiring_)
      if (w.port == e.port && (w.mask & e.pins) != 0) chain_.set_line(w.line, e.value != 0, e.cycle);
  }
  void feed(std::span<const platform_host::Event> events) {
    for (const auto& e : events) feed(e);
  }

  const chain::DriverChain& chain() const { return chain_; }
  const std::vector<chain::Frame>& frames() const { return frames_; }
  std::vector<chain::Frame>& frames() { return frames_; }

 private:
  chain::DriverChain chain_;
  // Not owned; the table must outlive the probe.
  std::span<const LineWiring> wiring_;
  std::vector<chain::Frame> frames_;
};

}  // namespace test_support
