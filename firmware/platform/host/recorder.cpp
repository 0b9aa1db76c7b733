/*
 * Stands in for the hardware on the host: pin, ROM and clock calls act on one shared recorder
 * instead of registers. A pin or ROM call first updates the modelled port or clock registers and
 * then logs an event, so a listener already sees the new state. Clock readbacks work out their
 * result from the same registers, so they reflect the ROM calls made before them.
 */
#include "platform_host/recorder.h"

#include "chip/rom_laws.h"
#include "platform/clock.h"
#include "platform/delay.h"
#include "platform/gpio.h"
#include "platform/rom.h"

namespace platform_host {

// The instance is built on first use and lives until the program ends, so state carries over from
// one test to the next unless `reset()` is called.
Recorder& recorder() {
  static Recorder instance;
  return instance;
}

// Also drops the listener and turns event keeping back on, so `set_listener` and `keep_events`
// must come after it.
void Recorder::reset() {
  events_.clear();
  cycle_ = 0;
  keep_ = true;
  listener_ = nullptr;
  for (auto& p : ports_) p = PortState{};
  using namespace chip;
  clocks_ = clock_tree::Registers{reset::kCsCtl0, reset::kCsCtl1, reset::kCsClken,
                                  (reset::kCsIfg & reg::kCsLowFrequencyCrystalFault) != 0,
                                  (reset::kCsIfg & reg::kCsHighFrequencyCrystalFault) != 0};
}

// The stamp is the cycle at which the event starts: a wait of 6 recorded at cycle 10 is stamped
// 10, and the next event 16. The listener runs last because it may throw; by then the clock has
// moved on and the event is stored.
void Recorder::record(Event event) {
  event.cycle = cycle_;
  cycle_ += event.kind == EventKind::kWait ? event.value : 1;
  if (keep_) events_.push_back(event);
  if (listener_) listener_(event);
}

void record_wait(std::uint32_t cycles) {
  recorder().record({.kind = EventKind::kWait, .cycle = 0, .value = cycles});
}

}  // namespace platform_host

namespace {

using platform_host::Event;
using platform_host::EventKind;
using platform_host::recorder;
namespace clock_tree = chip::clock_tree;

std::uint8_t low_byte(std::uint_fast16_t pins) { return static_cast<std::uint8_t>(pins); }

void record_pins(EventKind kind, std::uint_fast8_t port, std::uint_fast16_t pins,
                 std::uint32_t value) {
  recorder().record({.kind = kind,
                     .cycle = 0,
                     .port = static_cast<std::uint8_t>(port),
                     .pins = static_cast<std::uint16_t>(pins),
                     .value = value});
}

void record_rom(platform_host::RomEntry entry, std::uint32_t a0 = 0, std::uint32_t a1 = 0,
                std::uint32_t a2 = 0) {
  recorder().record({.kind = EventKind::kRomCall, .cycle = 0, .rom = entry, .args = {a0, a1, a2}});
}

// The frequency is computed before the event is logged, so the event carries the very value the
// caller gets.
std::uint32_t read_back(clock_tree::Signal signal) {
  const std::uint32_t hertz = clock_tree::signal_frequency(signal, recorder().clock_registers());
  recorder().record({.kind = EventKind::kClockRead, .cycle = 0, .value = hertz, .clock = signal});
  return hertz;
}

}  // namespace

// Clears both function-select bits and leaves `out` alone, so the pin keeps its earlier level. The
// port number indexes the recorder's array directly and must be 1 to 10.
void GPIO_setAsOutputPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins) {
  auto& p = recorder().port(selectedPort);
  p.sel0 &= static_cast<std::uint8_t>(~selectedPins);
  p.sel1 &= static_cast<std::uint8_t>(~selectedPins);
  p.dir |= low_byte(selectedPins);
  record_pins(EventKind::kOutputDirection, selectedPort, selectedPins, 0);
}

void GPIO_setOutputHighOnPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins) {
  recorder().port(selectedPort).out |= low_byte(selectedPins);
  record_pins(EventKind::kPinLevel, selectedPort, selectedPins, 1);
}

void GPIO_setOutputLowOnPin(std::uint_fast8_t selectedPort, std::uint_fast16_t selectedPins) {
  recorder().port(selectedPort).out &= static_cast<std::uint8_t>(~selectedPins);
  record_pins(EventKind::kPinLevel, selectedPort, selectedPins, 0);
}

void GPIO_setAsPeripheralModuleFunctionOutputPin(std::uint_fast8_t selectedPort,
                                                 std::uint_fast16_t selectedPins,
                                                 std::uint_fast8_t mode) {
  auto& p = recorder().port(selectedPort);
  const std::uint8_t bits = low_byte(selectedPins);
  // Bit 0 of the mode goes to SEL0 and bit 1 to SEL1: mode 2 clears SEL0 and sets SEL1.
  p.sel0 = (mode & 1u) ? (p.sel0 | bits) : (p.sel0 & ~bits);
  p.sel1 = (mode & 2u) ? (p.sel1 | bits) : (p.sel1 & ~bits);
  p.dir |= bits;
  record_pins(EventKind::kPeripheralFunction, selectedPort, selectedPins, mode);
}

void ROM_preludeCall() { record_rom(platform_host::RomEntry::kPreludeCall); }

void CS_configureSignal(std::uint32_t signal, std::uint32_t source, std::uint32_t divider) {
  auto& clocks = recorder().clock_registers();
  // The new CTL1 is derived from the current one, so successive calls build on each other.
  clocks.ctl1 = chip::rom_laws::configure_signal(clocks.ctl1, signal, source, divider);
  record_rom(platform_host::RomEntry::kConfigureSignal, signal, source, divider);
}

void CS_setDcoTarget(std::uint32_t hertz) {
  auto& clocks = recorder().clock_registers();
  clocks.ctl0 = chip::rom_laws::set_dco_target(clocks.ctl0, hertz);
  record_rom(platform_host::RomEntry::kSetDcoTarget, hertz);
}

std::uint32_t CS_getACLK() { return read_back(clock_tree::Signal::kAclk); }
std::uint32_t CS_getMCLK() { return read_back(clock_tree::Signal::kMclk); }
std::uint32_t CS_getSMCLK() { return read_back(clock_tree::Signal::kSmclk); }
std::uint32_t CS_getHSMCLK() { return read_back(clock_tree::Signal::kHsmclk); }
std::uint32_t CS_getBCLK() { return read_back(clock_tree::Signal::kBclk); }
