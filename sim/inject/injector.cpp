/*
 * Stands between the firmware's pins and the wire to the drivers and applies the faults. Those
 * tied to a clock edge are matched in on_change by frame and bit count; the others wait in timed_
 * until the simulator calls fire. firmware_ holds the levels the firmware drives and wire_ those
 * the drivers see, and the two can part while a line is stuck. Both paths share last_cycle_, which
 * keeps wire changes in time order, and report through record, which also drives the marker.
 */
#include "inject/injector.h"

#include <algorithm>
#include <utility>

namespace inject {
namespace {

constexpr std::uint32_t kPulsesPerSecond = 500'000;  // a fault of a moment marks 2 us

bool is_edge_fault(Kind k) { return k == Kind::kExtraEdge || k == Kind::kMissingEdge || k == Kind::kFlipData; }

}  // namespace

Injector::Injector(sim::Simulator& simulator, std::vector<Fault> faults)
    : simulator_(simulator), faults_(std::move(faults)) {
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    const Fault& f = faults_[i];
    if (is_edge_fault(f.kind)) {
      edge_faults_.push_back(i);
      continue;
    }
    timed_.push_back({i, f.at, false});
    if (f.kind == Kind::kStuck && f.until) timed_.push_back({i, *f.until, true});
    // One state, saved here, serves every brown-out, so the injector has to be built while the
    // simulator still stands at its reset.
    if (f.kind == Kind::kBrownOut && !at_reset_) at_reset_ = simulator_.save();
  }
  for (int l = 0; l < chain::kLineCount; ++l)
    firmware_[l] = wire_[l] = simulator_.pins().level(static_cast<chain::Line>(l));
  simulator_.set_pin_filter(this);
  schedule_next();
}

Injector::~Injector() {
  simulator_.set_pin_filter(nullptr);
  simulator_.schedule({}, nullptr);
}

std::vector<std::size_t> Injector::unreached() const {
  std::vector<std::size_t> left;
  for (std::size_t i = 0; i < faults_.size(); ++i)
    if (std::none_of(applied_.begin(), applied_.end(), [i](const Applied& a) { return a.fault == i; }))
      left.push_back(i);
  return left;
}

// Cuts an open pulse short at the run's end, though not before the last wire change: due at 1032,
// with the run over at 1010 and the last change at 1012, it ends at 1012.
void Injector::finish(std::uint64_t cycle) {
  if (pulse_end_) {
    const std::uint64_t end = std::min(*pulse_end_, std::max(cycle, last_cycle_));
    pulse_end_.reset();
    update_marker(end);
  }
}

// --- on the wire ---

void Injector::on_change(const sim::PinChange& c, sim::PinSink& wire) {
  settle_marker(c.cycle);
  const auto l = static_cast<std::size_t>(c.line);
  firmware_[l] = c.level;
  if (c.line == chain::Line::kShiftClock) {
    if (c.level) {
      // Each rise takes a number, from 0 after a latch, whether or not it reaches the wire, so
      // fault positions follow what the firmware sends.
      if (edge_fault(c, bit_++, wire)) return;
    } else if (std::exchange(swallow_fall_, false)) {
      return;
    }
  }
  pass(c, wire);
  // Counted from the firmware's own latch, even one a stuck line holds back, and only after pass,
  // so code run during the delivery still meets the number of the frame being sent.
  if (c.line == chain::Line::kLatch && c.level) {
    ++frame_;
    bit_ = 0;
  }
}

// The firmware's change as the wire carries it: not at all while the line is stuck.
void Injector::pass(const sim::PinChange& c, sim::PinSink& wire) {
  const auto l = static_cast<std::size_t>(c.line);
  if (stuck_[l] > 0 || wire_[l] == c.level) return;
  send(c, wire);
}

// Cycles never go back on the wire: a change the firmware makes inside a glitch comes after it.
void Injector::send(sim::PinChange c, sim::PinSink& wire) {
  c.cycle = std::max(c.cycle, last_cycle_);
  last_cycle_ = c.cycle;
  wire_[static_cast<std::size_t>(c.line)] = c.level;
  wire.deliver(c);
}

// True means the change has been dealt with here and on_change must not pass it on. A fault leaves
// edge_faults_ when it is matched, so it strikes once.
bool Injector::edge_fault(const sim::PinChange& c, std::uint64_t bit, sim::PinSink& wire) {
  const auto it = std::find_if(edge_faults_.begin(), edge_faults_.end(), [&](std::size_t i) {
    return faults_[i].frame == frame_ && faults_[i].bit == bit;
  });
  if (it == edge_faults_.end()) return false;
  const std::size_t i = *it;
  edge_faults_.erase(it);
  record(i, c.cycle, true);
  sim::PinChange at = c;
  switch (faults_[i].kind) {
    case Kind::kMissingEdge:
      swallow_fall_ = true;  // the pulse never reaches the drivers
      return true;
    case Kind::kExtraEdge:
      // The edge, then a glitch: the line falls and rises again a cycle apart.
      pass(c, wire);
      if (stuck_[static_cast<std::size_t>(chain::Line::kShiftClock)] > 0) return true;
      at.level = false;
      // With the edge at cycle 1000 the line falls at 1001 and rises at 1002, which gives the
      // drivers a second rising edge; send holds a firmware fall at 1001 back to 1002.
      at.cycle = c.cycle + 1;
      send(at, wire);
      at.level = true;
      at.cycle = c.cycle + 2;
      send(at, wire);
      return true;
    case Kind::kFlipData: {
      // The data line inverted as the edge samples it, back a cycle later.
      const auto data = static_cast<std::size_t>(chain::Line::kData);
      sim::PinChange d = c;
      d.line = chain::Line::kData;
      // A data line that is stuck keeps its level, and only the clock edge goes out.
      if (stuck_[data] == 0) {
        d.level = !firmware_[data];
        send(d, wire);
      }
      pass(c, wire);
      if (stuck_[data] == 0) {
        d.level = firmware_[data];
        d.cycle = c.cycle + 1;
        send(d, wire);
      }
      return true;
    }
    default:
      return false;
  }
}

// --- at a moment ---

void Injector::schedule_next() {
  sim::RunControl::Due due;
  for (const Timed& t : timed_) {
    if (t.at.cycle) due.cycle = std::min(due.cycle.value_or(*t.at.cycle), *t.at.cycle);
    if (t.at.seconds) due.seconds = std::min(due.seconds.value_or(*t.at.seconds), *t.at.seconds);
  }
  if (timed_.empty())
    simulator_.schedule({}, nullptr);
  else
    simulator_.schedule(due, [this] { fire(); });
}

void Injector::fire() {
  const std::uint64_t now = simulator_.cycles();
  settle_marker(now);
  const double seconds = simulator_.seconds();
  std::vector<Timed> due;
  // Whatever has come due is taken out before any of it is applied. The order of timed_ is kept,
  // so a stuck line whose start and end come due together is held and then released.
  std::erase_if(timed_, [&](const Timed& t) {
    const bool reached = t.at.cycle ? *t.at.cycle <= now : *t.at.seconds <= seconds;
    if (reached) due.push_back(t);
    return reached;
  });
  for (const Timed& t : due) apply(t);
  schedule_next();
}

void Injector::apply(const Timed& t) {
  const Fault& f = faults_[t.fault];
  const std::uint64_t now = std::max(simulator_.cycles(), last_cycle_);
  const auto l = static_cast<std::size_t>(f.line);
  switch (f.kind) {
    case Kind::kStuck:
      if (t.end) {
        // Holds are counted: with two overlapping faults the first release takes the count from 2
        // to 1 and the line stays held.
        --stuck_[l];
        --lasting_;
        for (Applied& a : applied_)
          if (a.fault == t.fault) {
            a.end_cycle = now;
            a.end_seconds = simulator_.time().seconds_at(now);
          }
        // Released by the last fault that held it, the line carries the firmware's level again.
        if (stuck_[l] == 0) put_on_wire(f.line, firmware_[l]);
        update_marker(now);
        return;
      }
      put_on_wire(f.line, f.level);
      ++stuck_[l];
      ++lasting_;
      record(t.fault, now, false);
      return;
    case Kind::kChainBreak:
      simulator_.break_chain_after(f.after);
      // Nothing takes this back, so the marker stays high to the end of the run.
      ++lasting_;
      record(t.fault, now, false);
      return;
    case Kind::kBrownOut:
      simulator_.brown_out(*at_reset_, f.drivers_keep);
      // The firmware starts over, so the bit count does too; frame_ runs on across the reset.
      bit_ = 0;
      swallow_fall_ = false;
      record(t.fault, now, true);
      return;
    case Kind::kFlipMemory:
      simulator_.flip_memory_bit(f.address, static_cast<unsigned>(f.bit));
      record(t.fault, now, true);
      return;
    default:
      return;
  }
}

void Injector::put_on_wire(chain::Line line, bool level) {
  const auto l = static_cast<std::size_t>(line);
  if (wire_[l] == level) return;
  const std::uint64_t at = std::max(simulator_.cycles(), last_cycle_);
  last_cycle_ = at;
  wire_[l] = level;
  simulator_.inject_line(line, level, at);
}

void Injector::record(std::size_t fault, std::uint64_t cycle, bool pulse) {
  const Applied a{fault, cycle, simulator_.time().seconds_at(cycle), simulator_.frames().total(), {}, {}};
  applied_.push_back(a);
  if (pulse) {
    // At 16 MHz this is 32 cycles; below 500 kHz the division gives 0 and the pulse still lasts
    // one cycle.
    const std::uint64_t width = std::max<std::uint64_t>(1, simulator_.time().mclk_hz() / kPulsesPerSecond);
    pulse_end_ = cycle + width;
  }
  update_marker(cycle);
  for (const AppliedListener& listener : applied_listeners_) listener(a);
}

// --- the marker ---

void Injector::settle_marker(std::uint64_t cycle) {
  // No event is set for a pulse's end: the next pin change or timed fault closes it, passing on
  // the cycle it was due, or the last wire change if that is later.
  if (pulse_end_ && *pulse_end_ <= cycle) {
    const std::uint64_t end = std::max(*pulse_end_, last_cycle_);
    pulse_end_.reset();
    update_marker(end);
  }
}

void Injector::update_marker(std::uint64_t cycle) {
  const bool high = lasting_ > 0 || pulse_end_.has_value();
  if (high == marker_high_) return;
  marker_high_ = high;
  if (marker_) marker_(cycle, high);
}

}  // namespace inject
