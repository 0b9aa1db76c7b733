#include "chain/driver_chain.h"

#include <algorithm>
#include <utility>

namespace chain {

DriverChain::DriverChain(DriverKind kind, int drivers)
    : kind_(kind),
      channels_(channels_per_driver(kind) * drivers),
      grayscale_bits_(static_cast<std::size_t>(channels_ * kGrayscaleBits), 0),
      grayscale_(static_cast<std::size_t>(channels_), 0) {
  if (kind == DriverKind::kSixteenChannel) {
    dot_correction_bits_.assign(static_cast<std::size_t>(channels_) * kDotCorrectionBits, 0);
    dot_correction_.assign(static_cast<std::size_t>(channels_), 0);
  }
}

void DriverChain::set_line(Line l, bool level, std::uint64_t cycle) {
  bool& current = lines_[static_cast<int>(l)];
  if (current == level) return;
  current = level;
  if (!level) return;
  if (l == Line::kShiftClock) {
    shift(line(Line::kData));
  } else if (l == Line::kLatch) {
    latch(cycle);
  }
}

void DriverChain::shift(bool bit) {
  ++edges_since_latch_;
  const bool dot_correction_mode = kind_ == DriverKind::kSixteenChannel && line(Line::kMode);
  auto& bits = dot_correction_mode ? dot_correction_bits_ : grayscale_bits_;
  auto& head = dot_correction_mode ? dot_correction_head_ : grayscale_head_;
  bits[head] = bit ? 1 : 0;
  head = head + 1 == bits.size() ? 0 : head + 1;
}

std::vector<int> DriverChain::decode(const std::vector<std::uint8_t>& bits, std::size_t head,
                                     int channels, int bits_per_channel) {
  // The oldest bit in the ring (at head) went in first: it is the most significant bit of the
  // highest channel.
  std::vector<int> values(static_cast<std::size_t>(channels), 0);
  std::size_t at = head;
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

void DriverChain::latch(std::uint64_t cycle) {
  const bool dot_correction_mode = kind_ == DriverKind::kSixteenChannel && line(Line::kMode);
  Frame frame{dot_correction_mode ? FrameKind::kDotCorrection : FrameKind::kGrayscale, cycle, {},
              edges_since_latch_, line(Line::kBlank)};
  // The drivers before a break hold the newest bits, as a shorter chain would.
  const auto latch_into = [this](std::vector<int>& latched, std::vector<int> decoded) {
    if (kept_from_ >= 0)
      std::copy(latched.begin() + kept_from_, latched.end(), decoded.begin() + kept_from_);
    latched = std::move(decoded);
  };
  if (dot_correction_mode) {
    latch_into(dot_correction_,
               decode(dot_correction_bits_, dot_correction_head_, channels_, kDotCorrectionBits));
    frame.values = dot_correction_;
  } else {
    latch_into(grayscale_, decode(grayscale_bits_, grayscale_head_, channels_, kGrayscaleBits));
    frame.values = grayscale_;
  }
  edges_since_latch_ = 0;
  ++frames_;
  if (listener_) listener_(frame);
}

void DriverChain::break_after(int drivers) { kept_from_ = channels_per_driver(kind_) * drivers; }

void DriverChain::power_loss() {
  std::fill(grayscale_bits_.begin(), grayscale_bits_.end(), 0);
  std::fill(dot_correction_bits_.begin(), dot_correction_bits_.end(), 0);
  std::fill(grayscale_.begin(), grayscale_.end(), 0);
  std::fill(dot_correction_.begin(), dot_correction_.end(), 0);
  grayscale_head_ = dot_correction_head_ = 0;
  edges_since_latch_ = 0;
}

DriverChain::State DriverChain::save() const {
  return {lines_,     grayscale_bits_, dot_correction_bits_, grayscale_head_, dot_correction_head_,
          grayscale_, dot_correction_, edges_since_latch_,   frames_};
}

void DriverChain::restore(const State& s) {
  lines_ = s.lines;
  grayscale_bits_ = s.grayscale_bits;
  dot_correction_bits_ = s.dot_correction_bits;
  grayscale_head_ = s.grayscale_head;
  dot_correction_head_ = s.dot_correction_head;
  grayscale_ = s.grayscale;
  dot_correction_ = s.dot_correction;
  edges_since_latch_ = s.edges_since_latch;
  frames_ = s.frames;
}

}  // namespace chain
