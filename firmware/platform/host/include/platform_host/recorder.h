#pragma once
// The host backend's event log: every platform call, in order, stamped with a simulated cycle count
// that moves on by 1 per recorded call and by N per wait.
//
// Tests reset the recorder, run firmware code, then read `events()` or watch each event as it comes
// through a listener. A listener may throw `Stop` to end an endless program.
#include <cstdint>
#include <functional>
#include <vector>

#include "chip/clock_tree.h"

namespace platform_host {

enum class EventKind {
  kPinLevel,           // port, pins, value = 1 high / 0 low
  kOutputDirection,    // GPIO_setAsOutputPin: port, pins
  kPeripheralFunction, // port, pins, value = mode
  kWait,               // value = cycles
  kRomCall,            // rom, args
  kClockRead,          // clock, value = hertz returned
};

enum class RomEntry { kPreludeCall, kConfigureSignal, kSetDcoTarget };

struct Event {
  EventKind kind;
  std::uint64_t cycle;
  std::uint8_t port = 0;
  std::uint16_t pins = 0;
  std::uint32_t value = 0;
  RomEntry rom = RomEntry::kPreludeCall;
  std::uint32_t args[3] = {0, 0, 0};
  chip::clock_tree::Signal clock = chip::clock_tree::Signal::kAclk;

  bool operator==(const Event&) const = default;
};

// Thrown by a listener to stop the program under test; the recorder itself never throws.
struct Stop {};

// Port state as the pin operations left it (OUT, DIR, SEL0, SEL1 bits of each port 1 to 10).
struct PortState {
  std::uint8_t out = 0;
  std::uint8_t dir = 0;
  std::uint8_t sel0 = 0;
  std::uint8_t sel1 = 0;
};

class Recorder {
 public:
  using Listener = std::function<void(const Event&)>;

  Recorder() { reset(); }

  // Forget all events and state: reset values of the ports and clock-system registers.
  void reset();
  // Keep events in `events()` (on by default); long runs turn it off and use a listener.
  void keep_events(bool keep) { keep_ = keep; }
  void set_listener(Listener listener) { listener_ = std::move(listener); }

  const std::vector<Event>& events() const { return events_; }
  std::uint64_t cycle() const { return cycle_; }
  const PortState& port(unsigned number) const { return ports_[number]; }
  PortState& port(unsigned number) { return ports_[number]; }
  // Clock-system registers, as the board model's ROM laws set them; the crystal fault flags stay
  // set (no crystal is fitted on the board). Readbacks apply the model's clock-tree laws.
  chip::clock_tree::Registers& clock_registers() { return clocks_; }

  void record(Event event);

 private:
  std::vector<Event> events_;
  std::uint64_t cycle_ = 0;
  bool keep_ = true;
  Listener listener_;
  PortState ports_[11];
  chip::clock_tree::Registers clocks_{};
};

Recorder& recorder();

}  // namespace platform_host
