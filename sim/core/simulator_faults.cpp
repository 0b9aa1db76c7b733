// Faults from outside the firmware: a line changed by the wire, a brown-out.
#include "sim/simulator.h"

namespace sim {

void Simulator::inject_line(chain::Line line, bool level, std::uint64_t cycle) {
  machine_.pins().inject({cycle, line, level, instructions(), machine_.cpu().reg(Cpu::kPc)});
}

void Simulator::brown_out(const Snapshot& at_reset, bool drivers_keep_values) {
  // Captured before restart_core replaces the core's state, PC included, so that the clock change,
  // the port reset and the display's restart all carry the moment of the power failure.
  const BlockClock::Access at{cycles(), instructions(), machine_.cpu().reg(Cpu::kPc)};
  machine_.restart_core(std::get<Cpu::State>(at_reset));
  machine_.system().restore(std::get<SystemPeripherals::State>(at_reset));
  machine_.bus().refresh_copies();
  time_.change(at.cycle, std::get<TimeBase::State>(at_reset).mclk_hz);
  machine_.pins().reset_ports(std::get<Ports::State>(std::get<PinPath::State>(at_reset)), at);
  if (!drivers_keep_values) machine_.chain().power_loss();
  observers_.show().restart(at.cycle, seconds());
  // The resume cost belongs to an instruction the interrupted run was stopped at, and the
  // restarted core does not continue it.
  clock_.forget_resume();
}

}  // namespace sim
