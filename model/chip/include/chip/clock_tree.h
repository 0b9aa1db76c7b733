#pragma once
// The clock system's laws as the board model has them: which source and divider each clock signal
// takes from CTL1, the DCO's frequency from CTL0, and the oscillators' frequencies. The firmware has
// its own copy of these laws for its readbacks; a test checks that the two agree.
#include <cstdint>

namespace chip::clock_tree {

// Source codes of the source-select fields.
enum class Source : std::uint32_t {
  kLowFrequencyCrystal = 0,
  kVeryLowOscillator = 1,
  kReferenceOscillator = 2,
  kDco = 3,
  kMhz24Oscillator = 4,
  kHighFrequencyCrystal = 5,
};

enum class Signal { kAclk, kMclk, kSmclk, kHsmclk, kBclk };

struct Registers {
  std::uint32_t ctl0;
  std::uint32_t ctl1;
  std::uint32_t clken;
  bool low_frequency_crystal_fault;   // fault flag still set after one clear
  bool high_frequency_crystal_fault;  // likewise for the high-frequency crystal
};

// CTL1: a 3-bit source field and a 3-bit divider field (divide by 2^k) per signal; SMCLK and HSMCLK
// share one source field. BCLK has a one-bit source select and no divider.
inline constexpr std::uint32_t kFieldMask = 0x7;
struct SignalFields {
  unsigned source_shift;
  unsigned divider_shift;
};
inline constexpr SignalFields kAclkFields{8, 24};
inline constexpr SignalFields kMclkFields{0, 16};
inline constexpr SignalFields kSmclkFields{4, 28};
inline constexpr SignalFields kHsmclkFields{4, 20};
inline constexpr std::uint32_t kBclkFromReference = 1u << 12;

// CTL0: DCO range (bits 16-18) and a signed 10-bit tune; f = centre * (1536 + tune) / 1536.
inline constexpr unsigned kDcoRangeShift = 16;
inline constexpr std::uint32_t kDcoTuneMask = 0x3FF;
inline constexpr std::int32_t kDcoTuneDenominator = 1536;
inline constexpr unsigned kDcoRanges = 6;
inline constexpr std::uint32_t kDcoRangeCentreHz[kDcoRanges] = {1'500'000,  3'000'000,  6'000'000,
                                                                12'000'000, 24'000'000, 48'000'000};

inline constexpr std::uint32_t kReferenceLowHz = 32'768;
inline constexpr std::uint32_t kReferenceHighHz = 128'000;
inline constexpr std::uint32_t kReferenceHighSelect = 1u << 15;  // CLKEN
inline constexpr std::uint32_t kVeryLowHz = 10'000;
inline constexpr std::uint32_t kMhz24Hz = 24'000'000;
// The crystals' frequencies as the program would set them; it never does, and none is fitted.
inline constexpr std::uint32_t kLowFrequencyCrystalHz = 0;
inline constexpr std::uint32_t kHighFrequencyCrystalHz = 0;

constexpr SignalFields fields(Signal signal) {
  switch (signal) {
    case Signal::kAclk: return kAclkFields;
    case Signal::kMclk: return kMclkFields;
    case Signal::kSmclk: return kSmclkFields;
    case Signal::kHsmclk: return kHsmclkFields;
    case Signal::kBclk: break;
  }
  return {0, 0};
}

constexpr std::uint32_t field(std::uint32_t value, unsigned shift) { return (value >> shift) & kFieldMask; }

constexpr std::uint32_t dco_frequency(std::uint32_t ctl0) {
  const std::uint32_t range = field(ctl0, kDcoRangeShift) < kDcoRanges ? field(ctl0, kDcoRangeShift) : kDcoRanges - 1;
  const std::int32_t raw = static_cast<std::int32_t>(ctl0 & kDcoTuneMask);
  const std::int64_t tune = raw >= 512 ? raw - 1024 : raw;
  return static_cast<std::uint32_t>(std::int64_t{kDcoRangeCentreHz[range]} * (kDcoTuneDenominator + tune) /
                                    kDcoTuneDenominator);
}

constexpr std::uint32_t reference_frequency(const Registers& r) {
  return (r.clken & kReferenceHighSelect) != 0 ? kReferenceHighHz : kReferenceLowHz;
}

// A failed crystal falls back to the reference oscillator; codes 6 and 7 give no clock.
constexpr std::uint32_t source_frequency(std::uint32_t code, const Registers& r) {
  switch (static_cast<Source>(code)) {
    case Source::kLowFrequencyCrystal:
      return r.low_frequency_crystal_fault ? reference_frequency(r) : kLowFrequencyCrystalHz;
    case Source::kVeryLowOscillator: return kVeryLowHz;
    case Source::kReferenceOscillator: return reference_frequency(r);
    case Source::kDco: return dco_frequency(r.ctl0);
    case Source::kMhz24Oscillator: return kMhz24Hz;
    case Source::kHighFrequencyCrystal:
      return r.high_frequency_crystal_fault ? reference_frequency(r) : kHighFrequencyCrystalHz;
  }
  return 0;
}

constexpr std::uint32_t source_code(Signal signal, std::uint32_t ctl1) {
  if (signal == Signal::kBclk)
    return static_cast<std::uint32_t>((ctl1 & kBclkFromReference) != 0 ? Source::kReferenceOscillator
                                                                        : Source::kLowFrequencyCrystal);
  return field(ctl1, fields(signal).source_shift);
}

constexpr std::uint32_t signal_frequency(Signal signal, const Registers& r) {
  const std::uint32_t hertz = source_frequency(source_code(signal, r.ctl1), r);
  return signal == Signal::kBclk ? hertz : hertz >> field(r.ctl1, fields(signal).divider_shift);
}

}  // namespace chip::clock_tree
