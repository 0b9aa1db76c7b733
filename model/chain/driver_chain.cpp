/*
 * Turns shifted-in bits into channel values when the latch line rises. set_line() feeds bits into
 * one of two rings through shift(); latch() picks the ring by the mode line, has decode() read it
 * from the head on, stores the result as the latched values and hands a Frame to the listener.
 * Pin-driven change stays in state_, which save() and restore() copy whole.
 */
#include "chain/driver_chain.h"

#include <algorithm>
#include <utility>

namespace chain {

DriverChain::DriverChain(DriverKind kind, int drivers)
    : kind_(kind), channels_(channels_per_driver(kind) * drivers) {
  state_.grayscale_bits.assign(static_cast<std::size_t>(channels_) * kGrayscaleBits, 0);
  state_.grayscale.assign(static_cast<std::size_t>(channels_), 0);
  if (kind == DriverKind::kSixteenChannel) {
    state_.dot_correction_bits.assign(static_cast<std::size_t>(channels_) * kDotCorrectionBits, 0);
    state_.dot_correction.assign(static_cast<std::size_t>(channels_), 0);
  }
}

std::vector<int> DriverChain::decode(const std::vector<std::uint8_t>& bits, std::size_t head,
                                     int channels, int bits_per_channel) {
  // The oldest bit in the ring (at head) went in first: it is the most significant bit of the
  // highest channel.
  std::vector<int> values(static_cast<std::size_t>(channels), 0);
  std::size_t at = head;
  // The ring's size equals channels times bits_per_channel, so the walk reads each bit once and
  // ends at head again. With 32 channels of 12 bits and head at 380, channel 31 takes bits 380 to
  // 383, then 0 to 7.
  for (int c = channels - 1; c >= 0; --c) {
    int v = 0;
    for (int b = 0; b < bits_per_channel; ++b) {
      v = (v << 1) | bits[at];
      at = at + 1 == bits.size() ? 0 : at + 1;
    }
    values[static_cast<std::size_t>(c)] = v;
  }
  return values;
}

// Out of line: a latch is rare beside the shift-clock edges that set_line() handles inline.
[[gnu::noinline]] void DriverChain::latch(std::uint64_t cycle) {
  const bool dot_correction_mode = kind_ == DriverKind::kSixteenChannel && line(Line::kMode);
  Frame frame{dot_correction_mode ? FrameKind::kDotCorrection : FrameKind::kGrayscale, cycle, {},
              state_.edges_since_latch, line(Line::kBlank)};
  // The drivers before a break hold the newest bits, as a shorter chain would.
  const auto latch_into = [this](std::vector<int>& latched, std::vector<int> decoded) {
    // With kept_from 16 in a chain of 32 channels, 16 to 31 keep their old values.
    if (state_.kept_from >= 0)
      std::copy(latched.begin() + state_.kept_from, latched.end(), decoded.begin() + state_.kept_from);
    latched = std::move(decoded);
  };
  if (dot_correction_mode) {
    latch_into(state_.dot_correction,
               decode(state_.dot_correction_bits, state_.dot_correction_head, channels_, kDotCorrectionBits));
    frame.values = state_.dot_correction;
  } else {
    latch_into(state_.grayscale, decode(state_.grayscale_bits, state_.grayscale_head, channels_, kGrayscaleBits));
    frame.values = state_.grayscale;
  }
  state_.edges_since_latch = 0;
  ++state_.frames;
  // Called last, so a listener that reads the chain sees the new values, a zero edge count and
  // this frame counted.
  if (listener_) listener_(frame);
}

// drivers runs from 0, which freezes every channel, to the chain's own length: latch() uses the
// product as an offset.
void DriverChain::break_after(int drivers) { state_.kept_from = channels_per_driver(kind_) * drivers; }

// The frame count and a break survive as well.
void DriverChain::power_loss() {
  std::fill(state_.grayscale_bits.begin(), state_.grayscale_bits.end(), 0);
  std::fill(state_.dot_correction_bits.begin(), state_.dot_correction_bits.end(), 0);
  std::fill(state_.grayscale.begin(), state_.grayscale.end(), 0);
  std::fill(state_.dot_correction.begin(), state_.dot_correction.end(), 0);
  state_.grayscale_head = state_.dot_correction_head = 0;
  state_.edges_since_latch = 0;
}

}  // namespace chain
