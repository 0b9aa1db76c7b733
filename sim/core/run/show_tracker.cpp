/*
 * Finds the main loop in the firmware's code and divides a run into segments, one for each effect
 * called from main. find_main_loop() disassembles main for its callees and the first call in its
 * loop. During the run, callee_starts() counts arrivals and holds the call at the pass limit,
 * begin_effect() opens a segment and returned_to_main() closes it.
 */
#include "sim/run/show_tracker.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <utility>

#include "sim/image/disassembler.h"
#include "sim/text/hex_text.h"

namespace sim {
namespace {

// Returns the bytes only if one segment holds the whole range. The sums are 64-bit so that a range
// near the top of the address space cannot wrap; no match gives an empty vector.
std::vector<std::uint8_t> code_of(const ElfImage& image, std::uint32_t address, std::uint32_t size) {
  for (const auto& s : image.segments())
    if (address >= s.load_address && std::uint64_t{address} + size <= s.load_address + std::uint64_t{s.bytes.size()})
      return {s.bytes.begin() + (address - s.load_address), s.bytes.begin() + (address - s.load_address + size)};
  return {};
}

}  // namespace

MainLoop find_main_loop(const ElfImage& image) {
  MainLoop loop;
  const Symbol* m = image.find("main");
  // Without a sized function symbol there is no range to disassemble, and the result stays empty.
  if (!m || !m->function || m->size == 0) return loop;
  loop.start = m->address;
  loop.end = m->address + m->size;
  const std::vector<std::uint8_t> code = code_of(image, m->address, m->size);
  if (code.empty()) return loop;
  const Disassembler disassembler;
  if (!disassembler.ok()) return loop;
  const csh cs = disassembler.handle();
  cs_insn* insn = nullptr;
  // A count of 0 asks Capstone for as many instructions as it can decode.
  const std::size_t n = cs_disasm(cs, code.data(), code.size(), loop.start, 0, &insn);
  std::optional<std::uint32_t> loop_start;
  std::vector<std::uint32_t> calls;
  for (std::size_t i = 0; i < n; ++i) {
    const cs_arm& arm = insn[i].detail->arm;
    const auto address = static_cast<std::uint32_t>(insn[i].address);
    if (insn[i].id == ARM_INS_BL || insn[i].id == ARM_INS_BLX) {
      // Calls through a register count here too, though their target is unknown and so missing
      // from callees.
      calls.push_back(address);
      if (arm.op_count == 1 && arm.operands[0].type == ARM_OP_IMM) {
        const auto target = static_cast<std::uint32_t>(arm.operands[0].imm);
        if (std::find(loop.callees.begin(), loop.callees.end(), target) == loop.callees.end())
          loop.callees.push_back(target);
      }
    }
    // An unconditional branch back into main marks a loop, and the last one found wins. If main
    // starts at 0x100 and the branch at 0x140 goes to 0x120, then of calls at 0x110, 0x124 and
    // 0x130 the first loop call is 0x124.
    if (insn[i].id == ARM_INS_B && (arm.cc == ARM_CC_AL || arm.cc == ARM_CC_INVALID) && arm.op_count == 1 &&
        arm.operands[0].type == ARM_OP_IMM) {
      const auto target = static_cast<std::uint32_t>(arm.operands[0].imm);
      if (target >= loop.start && target <= address) loop_start = target;
    }
  }
  if (n > 0) cs_free(insn, n);
  if (loop_start)
    for (std::uint32_t c : calls)
      if (c >= *loop_start) {
        loop.first_loop_call = c;
        break;
      }
  return loop;
}

bool ShowTracker::callee_starts(std::uint64_t pass_limit) {
  state_.call_pending = false;
  // Taking the flag makes an arrival count once, even if the run stops here and asks again on
  // resuming.
  if (!std::exchange(state_.arrival, false)) return false;
  ++state_.arrivals;
  // A limit of 0 means none.
  if (pass_limit == 0 || passes_completed() < pass_limit) return false;
  state_.call_pending = true;  // the callee has not started: its effect begins on resume
  return true;
}

void ShowTracker::begin_effect(std::uint32_t address, std::uint64_t cycle, double seconds,
                               std::uint64_t frame_index) {
  // A call that begins while a segment is still open closes that segment first, so segments do not
  // overlap.
  if (state_.segment_open) returned_to_main(cycle, seconds);
  const Symbol* s = image_.function_at(address);
  state_.effect = s ? s->plain : hex_word(address);
  // End equals start until returned_to_main() fills in the real end.
  state_.segments.push_back({state_.effect, cycle, cycle, seconds, seconds, frame_index, 0});
  state_.segment_open = true;
}

void ShowTracker::returned_to_main(std::uint64_t cycle, double seconds) {
  if (!state_.segment_open) return;
  auto& s = state_.segments.back();
  s.end_cycle = cycle;
  s.end_s = seconds;
  state_.segment_open = false;
  state_.effect = "main";
  if (s.frames == 0) state_.segments.pop_back();  // calls that sent nothing (set-up, readbacks)
}

}  // namespace sim
