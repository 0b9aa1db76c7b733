/*
 * Reads the calls main makes out of its machine code. main_calls() finds main in the image's
 * symbols, disassembles its bytes from the segment that holds them and records direct calls in
 * address order; effect_names() reduces that list to distinct callee names.
 */
#include "scenario/main_calls.h"

#include <capstone/capstone.h>

#include <algorithm>

namespace scenario {

std::vector<MainCall> main_calls(const sim::ElfImage& image) {
  std::vector<MainCall> calls;
  const sim::Symbol* m = image.find("main");
  if (!m || !m->function || m->size == 0) return calls;
  const sim::Segment* code = nullptr;
  // The sums are 64-bit, so a segment ending at the top of the 32-bit address space does not wrap
  // to 0.
  for (const auto& s : image.segments())
    if (m->address >= s.load_address &&
        std::uint64_t{m->address} + m->size <= s.load_address + std::uint64_t{s.bytes.size()})
      code = &s;
  if (!code) return calls;
  csh cs;
  if (cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &cs) != CS_ERR_OK)
    return calls;
  cs_option(cs, CS_OPT_DETAIL, CS_OPT_ON);
  cs_insn* insn = nullptr;
  const std::size_t n = cs_disasm(cs, code->bytes.data() + (m->address - code->load_address),
                                  m->size, m->address, 0, &insn);
  for (std::size_t i = 0; i < n; ++i) {
    const cs_arm& arm = insn[i].detail->arm;
    // Calls through a register have no immediate target and are left out.
    if (insn[i].id != ARM_INS_BL || arm.op_count != 1 || arm.operands[0].type != ARM_OP_IMM)
      continue;
    const auto site = static_cast<std::uint32_t>(insn[i].address);
    // Bit 0 marks Thumb state, not a location.
    const auto target = static_cast<std::uint32_t>(arm.operands[0].imm) & ~1u;
    const sim::Symbol* f = image.function_at(target);
    calls.push_back({site, site + insn[i].size, target, f ? f->plain : std::string()});
  }
  if (n > 0) cs_free(insn, n);
  cs_close(&cs);
  return calls;
}

std::vector<std::string> effect_names(const std::vector<MainCall>& calls) {
  std::vector<std::string> names;
  // Calls to A, B, A give A, B.
  for (const MainCall& c : calls)
    if (!c.effect.empty() && std::find(names.begin(), names.end(), c.effect) == names.end())
      names.push_back(c.effect);
  return names;
}

}  // namespace scenario
