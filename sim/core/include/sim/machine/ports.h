#pragma once
// The digital I/O port pairs: 16-bit registers, also reachable as two bytes (odd port low byte, even
// port high byte). A pin drives its OUT level only as a plain output (DIR = 1, SEL1:SEL0 = 00); any
// other pin is undriven, which the board model treats as low.
//
// The registers live in one page-sized buffer laid out as the port page, holding at every moment
// what a load reads (IN: the driven levels; SELC: 0), so that the engine can map it as read-only
// memory and run loads from it in generated code; stores come here through write().
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "chip/memory_map.h"

namespace sim {

class Ports {
 public:
  static constexpr int kPairs = chip::reg::kPortPairs;  // P1/P2 .. P9/P10
  static constexpr int kPorts = 2 * kPairs;
  static constexpr std::uint32_t kPairStride = chip::reg::kPortPairStride;
  static constexpr std::uint32_t kPageSize = chip::memory_map::kPageSize;
  static constexpr std::uint32_t kIn = chip::reg::kPortIn, kOut = chip::reg::kPortOut, kDir = chip::reg::kPortDir,
                                 kSel0 = chip::reg::kPortSel0, kSel1 = chip::reg::kPortSel1,
                                 kSelc = chip::reg::kPortSelc;

  // Offsets are relative to the port page (0x4000_4C00). Accesses outside the pairs read 0.
  std::uint32_t read(std::uint32_t offset, unsigned size) const;
  // Returns a mask of the ports (bit p for port p) whose driven levels changed. A 16-bit store to
  // a pair's OUT register (the firmware's pin operations) takes the short way here.
  std::uint32_t write(std::uint32_t offset, unsigned size, std::uint32_t value) {
    const std::uint32_t pair = out_pair(offset);
    if (size == 2 && pair < static_cast<std::uint32_t>(kPairs)) [[likely]]
      return ports_of(pair, write_out(pair, static_cast<std::uint16_t>(value)));
    return write_other(offset, size, value);
  }
  // The pair whose OUT register is at `offset`, or a number past the pairs: rotating its offset
  // from the first OUT down by the stride's bits leaves the pair when the offset is a pair's OUT,
  // and puts the other bits on top.
  static std::uint32_t out_pair(std::uint32_t offset) {
    static_assert(kPairStride == 1u << 5);
    return std::rotr(offset - kOut, 5);
  }
  // OUT of pair `pair` set to `value` (a 16-bit store): the pair's pins whose driven levels
  // changed, its odd port's in the low byte. The driven levels are its plain output pins' bits.
  std::uint16_t write_out(std::uint32_t pair, std::uint16_t value) {
    // The page read once: a store through it could be a store to any member, as far as the
    // compiler knows.
    std::uint8_t* const page = page_;
    std::memcpy(page + pair * kPairStride + kOut, &value, sizeof value);
    return drive(page, pair, static_cast<std::uint16_t>(value & plain_[pair]));
  }
  // The levels pair `pair` drives, its odd port's in the low byte.
  std::uint16_t driven_pair(std::uint32_t pair) const { return half(pair * kPairStride + kIn); }
  // The ports of pair `pair` (bit p for port p) that the pins `toggled` belong to.
  static std::uint32_t ports_of(std::uint32_t pair, std::uint16_t toggled) {
    const std::uint32_t ports = std::uint32_t{(toggled & 0xFFu) != 0} | std::uint32_t{toggled > 0xFFu} << 1;
    return ports << (pair * 2 + 1);
  }

  // Per port p (1 to 10): the driven pins whose level changed since the last clear ([0] unused).
  const std::array<std::uint8_t, kPorts + 1>& toggled() const { return toggled_; }
  void clear_toggled() { toggled_ = {}; }

  // Register byte of port p (1 to 10).
  std::uint8_t reg(int port, std::uint32_t offset) const { return page_[byte_index(port, offset)]; }
  // The levels port p drives, one bit a pin (what its IN register reads).
  std::uint8_t driven_levels(int port) const { return page_[kInBytes[static_cast<std::size_t>(port)]]; }
  bool driven(int port, int pin) const { return (driven_levels(port) >> pin) & 1u; }
  bool plain_output(int port, int pin) const;
  // Primary peripheral function output (DIR = 1, SEL1:SEL0 = 01).
  bool primary_function_output(int port, int pin) const;

  Ports() = default;
  // The page can live elsewhere (place_page): no copies.
  Ports(const Ports&) = delete;
  Ports& operator=(const Ports&) = delete;

  // The registers and the toggled pins.
  struct State {
    std::array<std::uint8_t, kPageSize> page;
    std::array<std::uint8_t, kPorts + 1> toggled;
  };
  State save() const {
    State s{};
    std::copy_n(page_, kPageSize, s.page.begin());
    s.toggled = toggled_;
    return s;
  }
  // In place: the engine reads the page where it was mapped.
  void restore(const State& s) {
    std::copy_n(s.page.begin(), kPageSize, page_);
    toggled_ = s.toggled;
    update_plain_outputs();
  }

  // The page as loads see it, for mapping into the engine.
  std::uint8_t* page() { return page_; }
  // Moves the page to `at` (kPageSize bytes, which must outlive this), taking its bytes with it.
  void place_page(std::uint8_t* at) {
    std::copy_n(page_, kPageSize, at);
    page_ = at;
  }

 private:
  static std::size_t byte_index(int port, std::uint32_t offset) {
    return chip::reg::port_register(static_cast<unsigned>(port), offset) - chip::memory_map::kPortPage;
  }
  // Where port p's IN register is in the page ([0] unused).
  static constexpr std::array<std::uint8_t, kPorts + 1> kInBytes = [] {
    std::array<std::uint8_t, kPorts + 1> at{};
    for (unsigned p = 1; p <= kPorts; ++p)
      at[p] = static_cast<std::uint8_t>(chip::reg::port_register(p, kIn) - chip::memory_map::kPortPage);
    return at;
  }();
  static constexpr std::uint32_t kPairBytes = kPairs * kPairStride;
  // A pair's 16-bit register (odd port low byte, even port high byte): the page holds it as the
  // core's memory does, little-endian, and so does this host.
  static_assert(std::endian::native == std::endian::little);
  std::uint16_t half(std::uint32_t at) const {
    std::uint16_t v;
    std::memcpy(&v, page_ + at, sizeof v);
    return v;
  }
  void set_half(std::uint32_t at, std::uint16_t v) { std::memcpy(page_ + at, &v, sizeof v); }

  // The pair's pins set to `driven` (both ports' bits): the pins whose levels changed.
  std::uint16_t drive(std::uint32_t pair, std::uint16_t driven) { return drive(page_, pair, driven); }
  std::uint16_t drive(std::uint8_t* page, std::uint32_t pair, std::uint16_t driven) {
    std::uint8_t* const in = page + pair * kPairStride + kIn;
    std::uint16_t was;
    std::memcpy(&was, in, sizeof was);
    const auto toggled = static_cast<std::uint16_t>(driven ^ was);
    if (toggled == 0) return 0;
    std::memcpy(in, &driven, sizeof driven);
    const std::uint32_t port = pair * 2 + 1;  // its odd port; toggled_[port + 1] is the even one
    std::uint16_t both;
    std::memcpy(&both, &toggled_[port], sizeof both);
    both = static_cast<std::uint16_t>(both | toggled);
    std::memcpy(&toggled_[port], &both, sizeof both);
    return toggled;
  }
  std::uint32_t write_other(std::uint32_t offset, unsigned size, std::uint32_t value);
  void update_plain_outputs();
  std::uint32_t write_byte(std::uint32_t offset, std::uint8_t value);
  std::uint32_t write_pair(std::uint32_t offset, std::uint16_t value);

  alignas(4096) std::array<std::uint8_t, kPageSize> own_{};
  std::uint8_t* page_ = own_.data();
  std::array<std::uint16_t, kPairs> plain_{};  // per pair: its plain output pins (DIR, no function)
  std::array<std::uint8_t, kPorts + 1> toggled_{};
};

}  // namespace sim
