// Clock readbacks on the target: read CTL0, CTL1 and CLKEN, and for a crystal source clear its fault
// flag once and look whether it is set again.
#include "platform/clock.h"
#include "platform/clock_tree.h"
#include "platform_backend/registers.h"

namespace {

bool fault_after_one_clear(std::uint32_t flag) {
  reg::u32(reg::kCsKey) = reg::kCsUnlock;
  reg::u32(reg::kCsClrifg) = flag;
  reg::u32(reg::kCsKey) = 0;
  return (reg::u32(reg::kCsIfg) & flag) != 0;
}

std::uint32_t read_back(clock_tree::Signal signal) {
  clock_tree::Registers r{};
  r.ctl0 = reg::u32(reg::kCsCtl0);
  r.ctl1 = reg::u32(reg::kCsCtl1);
  r.clken = reg::u32(reg::kCsClken);
  const auto source = static_cast<clock_tree::Source>(clock_tree::source_code(signal, r.ctl1));
  if (source == clock_tree::Source::kLowFrequencyCrystal)
    r.low_frequency_crystal_fault = fault_after_one_clear(reg::kCsLowFrequencyCrystalFault);
  if (source == clock_tree::Source::kHighFrequencyCrystal)
    r.high_frequency_crystal_fault = fault_after_one_clear(reg::kCsHighFrequencyCrystalFault);
  return clock_tree::signal_frequency(signal, r);
}

}  // namespace

std::uint32_t CS_getACLK() { return read_back(clock_tree::Signal::kAclk); }
std::uint32_t CS_getMCLK() { return read_back(clock_tree::Signal::kMclk); }
std::uint32_t CS_getSMCLK() { return read_back(clock_tree::Signal::kSmclk); }
std::uint32_t CS_getHSMCLK() { return read_back(clock_tree::Signal::kHsmclk); }
std::uint32_t CS_getBCLK() { return read_back(clock_tree::Signal::kBclk); }
