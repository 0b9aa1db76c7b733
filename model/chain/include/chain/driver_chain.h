#pragma once
// Pin-level model of a daisy chain of serial-input PWM LED drivers: line level changes in, latched
// frames out. It knows nothing of the firmware; host tests feed it recorded pin events and the board
// simulator feeds it the pins of its port model.
//
// Two driver kinds:
//   16-channel: grayscale shift register of 12 bits per channel while the mode line is low,
//               dot-correction register of 6 bits per channel while it is high; latch on the rising
//               edge of the latch line; outputs off while the blank line is high.
//   24-channel: grayscale only (12 bits per channel), no mode line; latch on the rising edge.
// The chain shifts one bit per rising shift-clock edge into driver 0; after a frame, channel c stands
// at output c mod channels_per_driver of driver c div channels_per_driver.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace chain {

enum class Line : std::uint8_t { kData, kShiftClock, kLatch, kBlank, kMode };
inline constexpr int kLineCount = 5;

enum class DriverKind { kSixteenChannel, kTwentyFourChannel };

enum class FrameKind { kDotCorrection, kGrayscale };

struct Frame {
  FrameKind kind;
  std::uint64_t cycle;        // when the latch line rose
  std::vector<int> values;    // channel order, 0 to channels() - 1
  int shift_edges;            // rising shift-clock edges since the previous latch (or the start)
  bool blank_at_latch;        // blank line high when the latch line rose
};

class DriverChain {
 public:
  using FrameListener = std::function<void(const Frame&)>;

  DriverChain(DriverKind kind, int drivers);

  // A line changed level (a write of the same level is ignored). Inline: most changes are
  // shift-clock edges, which only shift a bit in or nothing at all.
  void set_line(Line l, bool level, std::uint64_t cycle) {
    bool& current = state_.lines[static_cast<int>(l)];
    if (current == level) return;
    current = level;
    if (!level) return;
    if (l == Line::kShiftClock) [[likely]] {
      shift(line(Line::kData));
      return;
    }
    if (l == Line::kLatch) latch(cycle);
  }
  void on_frame(FrameListener listener) { listener_ = std::move(listener); }

  bool line(Line l) const { return state_.lines[static_cast<int>(l)]; }
  int channels() const { return channels_; }
  DriverKind kind() const { return kind_; }
  // Rising shift-clock edges since the last latch.
  int edges_since_latch() const { return state_.edges_since_latch; }
  // Latched grayscale and dot-correction values, channel order; what the outputs would show.
  const std::vector<int>& grayscale() const { return state_.grayscale; }
  const std::vector<int>& dot_correction() const { return state_.dot_correction; }
  // Whether the outputs are on: not blanked (the blank line low).
  bool outputs_on() const { return !line(Line::kBlank); }
  // Frames latched so far.
  std::uint64_t frame_count() const { return state_.frames; }

  // The chain broken after its first `drivers` drivers: the drivers past the break see no edges, so
  // they keep the values they latched last.
  void break_after(int drivers);
  // The drivers lost power: shift registers and latched values back to zero (the lines stay).
  void power_loss();

  // The lines, the shift registers, the latched values and a break in the chain; not the listener.
  struct State {
    std::array<bool, kLineCount> lines{};
    // Shift registers as rings of bits; head is where the next bit goes, the newest bit is head - 1.
    std::vector<std::uint8_t> grayscale_bits, dot_correction_bits;
    std::size_t grayscale_head = 0, dot_correction_head = 0;
    std::vector<int> grayscale, dot_correction;
    int edges_since_latch = 0;
    std::uint64_t frames = 0;
    int kept_from = -1;  // the first channel past a break (-1: none)
  };
  const State& save() const { return state_; }
  void restore(const State& s) { state_ = s; }

 private:
  void shift(bool bit) {
    ++state_.edges_since_latch;
    const bool dot_correction_mode = kind_ == DriverKind::kSixteenChannel && line(Line::kMode);
    auto& bits = dot_correction_mode ? state_.dot_correction_bits : state_.grayscale_bits;
    auto& head = dot_correction_mode ? state_.dot_correction_head : state_.grayscale_head;
    bits[head] = bit ? 1 : 0;
    head = head + 1 == bits.size() ? 0 : head + 1;
  }
  void latch(std::uint64_t cycle);
  static std::vector<int> decode(const std::vector<std::uint8_t>& bits, std::size_t head,
                                 int channels, int bits_per_channel);

  DriverKind kind_;
  int channels_;
  State state_;
  FrameListener listener_;
};

inline constexpr int kGrayscaleBits = 12;
inline constexpr int kDotCorrectionBits = 6;
constexpr int channels_per_driver(DriverKind kind) {
  return kind == DriverKind::kSixteenChannel ? 16 : 24;
}

}  // namespace chain
