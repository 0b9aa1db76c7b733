#pragma once
// How the clock system's registers set the frequency of each clock signal. Pure functions: the target
// backend applies them to the registers it reads, the host backend and the board simulator to their
// register models.
#include <cstdint>

namespace clock_tree {

// Source codes of the source-select fields.
enum class Source : std::uint32_t {
  kLowFrequencyCrystal = 0,
  kVeryLowOscillator = 1,  // 10 kHz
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

// CTL1 fields.
inline constexpr unsigned kMclkSourceShift = 0;
inline constexpr unsigned kSmclkSourceShift = 4;  // shared by SMCLK and HSMCLK
inline constexpr unsigned kAclkSourceShift = 8;
inline constexpr std::uint32_t kBclkFromReference = 1u << 12;
inline constexpr unsigned kMclkDividerShift = 16;
inline constexpr unsigned kHsmclkDividerShift = 20;
inline constexpr unsigned kAclkDividerShift = 24;
inline constexpr unsigned kSmclkDividerShift = 28;
inline constexpr std::uint32_t kFieldMask = 0x7;

// CTL0 fields and the DCO trim law f = centre * (1536 + tune) / 1536.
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
// The library's crystal frequency settings; the program never sets them.
inline constexpr std::uint32_t kLowFrequencyCrystalHz = 0;
inline constexpr std::uint32_t kHighFrequencyCrystalHz = 0;

constexpr std::int32_t dco_tune(std::uint32_t ctl0) {
  const auto raw = static_cast<std::int32_t>(ctl0 & kDcoTuneMask);
  return raw >= 512 ? raw - 1024 : raw;  // signed 10-bit
}

constexpr std::uint32_t dco_frequency(std::uint32_t ctl0) {
  std::uint32_t range = (ctl0 >> kDcoRangeShift) & kFieldMask;
  if (range >= kDcoRanges) range = kDcoRanges - 1;
  const std::int64_t centre = kDcoRangeCentreHz[range];
  return static_cast<std::uint32_t>(centre * (kDcoTuneDenominator + dco_tune(ctl0)) /
                                    kDcoTuneDenominator);
}

constexpr std::uint32_t reference_frequency(const Registers& r) {
  return (r.clken & kReferenceHighSelect) != 0 ? kReferenceHighHz : kReferenceLowHz;
}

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
  return 0;  // reserved codes 6 and 7
}

constexpr std::uint32_t field(std::uint32_t value, unsigned shift) {
  return (value >> shift) & kFieldMask;
}

// Whether a signal's source is the low- or high-frequency crystal, so that a backend knows to test
// (after one clear) that crystal's fault flag before it calls signal_frequency.
constexpr std::uint32_t source_code(Signal signal, std::uint32_t ctl1) {
  switch (signal) {
    case Signal::kAclk: return field(ctl1, kAclkSourceShift);
    case Signal::kMclk: return field(ctl1, kMclkSourceShift);
    case Signal::kSmclk:
    case Signal::kHsmclk: return field(ctl1, kSmclkSourceShift);
    case Signal::kBclk:
      return (ctl1 & kBclkFromReference) != 0 ? static_cast<std::uint32_t>(Source::kReferenceOscillator)
                                              : static_cast<std::uint32_t>(Source::kLowFrequencyCrystal);
  }
  return 0;
}

constexpr unsigned divider_shift(Signal signal, std::uint32_t ctl1) {
  switch (signal) {
    case Signal::kAclk: return field(ctl1, kAclkDividerShift);
    case Signal::kMclk: return field(ctl1, kMclkDividerShift);
    case Signal::kSmclk: return field(ctl1, kSmclkDividerShift);
    case Signal::kHsmclk: return field(ctl1, kHsmclkDividerShift);
    case Signal::kBclk: return 0;  // undivided
  }
  return 0;
}

constexpr std::uint32_t signal_frequency(Signal signal, const Registers& r) {
  return source_frequency(source_code(signal, r.ctl1), r) >> divider_shift(signal, r.ctl1);
}

}  // namespace clock_tree
