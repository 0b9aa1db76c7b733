/*
 * Decodes a block of ARM code into a Block: its cycle cost, the accesses that may reach
 * peripherals, its effect on SP and the way it exits. Capstone supplies the instructions, and
 * decode walks them once in order, because a load's cost depends on the instruction before it. The
 * helpers above decode classify single instructions, apart from countdown_register, which looks at
 * the whole block. Conditional branches are charged as not taken here; BlockClock adds the cost of
 * taking them.
 */
#include "sim/timing/cycle_model.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "sim/timing/cycle_costs.h"

namespace sim {
namespace {

namespace cc = cycle_costs;

bool is_single_load(unsigned id) {
  switch (id) {
    case ARM_INS_LDR: case ARM_INS_LDRB: case ARM_INS_LDRH: case ARM_INS_LDRSB: case ARM_INS_LDRSH:
    case ARM_INS_LDRT: case ARM_INS_LDRBT: case ARM_INS_LDRHT: case ARM_INS_LDRSBT:
    case ARM_INS_LDRSHT: case ARM_INS_LDREX: case ARM_INS_LDREXB: case ARM_INS_LDREXH:
      return true;
    default: return false;
  }
}

bool is_single_store(unsigned id) {
  switch (id) {
    case ARM_INS_STR: case ARM_INS_STRB: case ARM_INS_STRH: case ARM_INS_STRT: case ARM_INS_STRBT:
    case ARM_INS_STRHT: case ARM_INS_STREX: case ARM_INS_STREXB: case ARM_INS_STREXH:
      return true;
    default: return false;
  }
}

// Meaningful only for the single loads and stores above; word accesses fall to the default of 4.
std::uint8_t access_size(unsigned id) {
  switch (id) {
    case ARM_INS_LDRB: case ARM_INS_LDRSB: case ARM_INS_LDRBT: case ARM_INS_LDRSBT:
    case ARM_INS_LDREXB: case ARM_INS_STRB: case ARM_INS_STRBT: case ARM_INS_STREXB:
      return 1;
    case ARM_INS_LDRH: case ARM_INS_LDRSH: case ARM_INS_LDRHT: case ARM_INS_LDRSHT:
    case ARM_INS_LDREXH: case ARM_INS_STRH: case ARM_INS_STRHT: case ARM_INS_STREXH:
      return 2;
    default: return 4;
  }
}

// The pointer leads into the instruction's own detail, so it must not be used after cs_free.
const cs_arm_op* memory_operand(const cs_arm& arm) {
  for (int i = 0; i < arm.op_count; ++i)
    if (arm.operands[i].type == ARM_OP_MEM) return &arm.operands[i];
  return nullptr;
}

// Accesses based on SP or PC are taken as stack and literal traffic and are not listed. The choice
// rests on the register alone, since its value is not known when decoding.
bool peripheral_base(arm_reg base) { return base != ARM_REG_SP && base != ARM_REG_PC; }

// Capstone gives ldm and stm their base register as an operand, but push and pop only the list.
int register_list_size(const cs_arm& arm, bool has_base) {
  return arm.op_count - (has_base ? 1 : 0);
}

bool lists_pc(const cs_arm& arm) {
  for (int i = 0; i < arm.op_count; ++i)
    if (arm.operands[i].type == ARM_OP_REG && arm.operands[i].reg == ARM_REG_PC) return true;
  return false;
}

// The access check matters because PC can also be a first operand that is merely read.
bool writes_pc(const cs_arm& arm) {
  return arm.op_count > 0 && arm.operands[0].type == ARM_OP_REG && arm.operands[0].reg == ARM_REG_PC &&
         (arm.operands[0].access & CS_AC_WRITE) != 0;
}

bool conditional(const cs_arm& arm) { return arm.cc != ARM_CC_AL && arm.cc != ARM_CC_INVALID; }

// Gives 0 to 12 for R0 to R12, relying on Capstone numbering them consecutively, and -1 for
// anything else, SP, LR and PC included.
int low_register(const cs_arm_op& op) {
  if (op.type != ARM_OP_REG || op.reg < ARM_REG_R0 || op.reg > ARM_REG_R12) return -1;
  return op.reg - ARM_REG_R0;
}

// How an instruction changes SP: by a known amount (push, pop, sub sp and add sp by an immediate,
// stmdb/ldm with writeback to SP), 0 when it leaves SP alone, nothing when it writes SP in a way the
// decoding does not fix.
std::optional<std::int32_t> sp_change(csh handle, const cs_insn& in) {
  const cs_arm& arm = in.detail->arm;
  // Starts after the base register where there is one. `push {r4, r5, lr}` counts 12 bytes and
  // `vpush {d8, d9}` 16.
  const auto list_bytes = [&](int first) {
    std::int32_t bytes = 0;
    for (int i = first; i < arm.op_count; ++i)
      bytes += arm.operands[i].reg >= ARM_REG_D0 && arm.operands[i].reg <= ARM_REG_D31 ? 8 : 4;
    return bytes;
  };
  const bool sp_first = arm.op_count > 0 && arm.operands[0].type == ARM_OP_REG && arm.operands[0].reg == ARM_REG_SP;
  // A conditional instruction may not execute, so its effect on SP cannot be fixed while decoding.
  const bool known = !conditional(arm);
  switch (in.id) {
    case ARM_INS_PUSH: case ARM_INS_VPUSH:
      if (known) return -list_bytes(0);
      return std::nullopt;
    case ARM_INS_POP: case ARM_INS_VPOP:
      if (known) return list_bytes(0);
      return std::nullopt;
    case ARM_INS_STMDB: case ARM_INS_VSTMDB:
      if (sp_first && arm.writeback) return known ? std::optional<std::int32_t>(-list_bytes(1)) : std::nullopt;
      break;
    case ARM_INS_LDM: case ARM_INS_VLDMIA:
      if (sp_first && arm.writeback) return known ? std::optional<std::int32_t>(list_bytes(1)) : std::nullopt;
      break;
    case ARM_INS_SUB: case ARM_INS_SUBW: case ARM_INS_ADD: case ARM_INS_ADDW: {
      // sub sp, #imm / sub sp, sp, #imm (and add)
      const cs_arm_op& last = arm.operands[arm.op_count - 1];
      // Both spellings start from SP itself. `sub sp, r7, #8` does not, so it goes on to the
      // register check below and comes out as unknown, while `sub r0, sp, #8` comes out as 0.
      const bool from_sp = arm.op_count == 2 || (arm.op_count == 3 && arm.operands[1].type == ARM_OP_REG &&
                                                 arm.operands[1].reg == ARM_REG_SP);
      if (sp_first && from_sp && last.type == ARM_OP_IMM && known) {
        const auto imm = static_cast<std::int32_t>(last.imm);
        return in.id == ARM_INS_SUB || in.id == ARM_INS_SUBW ? -imm : imm;
      }
      break;
    }
    default: break;
  }
  // For the remaining instructions Capstone's list of written registers decides, implicit writes
  // included; a failed query counts as unknown rather than as no change.
  cs_regs read{}, written{};
  std::uint8_t read_count = 0, written_count = 0;
  if (cs_regs_access(handle, &in, read, &read_count, written, &written_count) != CS_ERR_OK) return std::nullopt;
  for (int r = 0; r < written_count; ++r)
    if (written[r] == ARM_REG_SP) return std::nullopt;
  return 0;
}

// `subs rN, #1` (or `subs rN, rN, #1`) then `bne` to the first instruction: the register N, or -1.
int countdown_register(const cs_insn* insn, std::size_t n) {
  if (n != 2) return -1;
  const cs_arm& sub = insn[0].detail->arm;
  const cs_arm& branch = insn[1].detail->arm;
  // Without the flag update `bne` would test older flags, and the register would not count the
  // rounds.
  if (insn[0].id != ARM_INS_SUB || !sub.update_flags || conditional(sub)) return -1;
  if (insn[1].id != ARM_INS_B || branch.cc != ARM_CC_NE || branch.op_count != 1 ||
      branch.operands[0].type != ARM_OP_IMM || static_cast<std::uint64_t>(branch.operands[0].imm) != insn[0].address)
    return -1;
  const int rd = sub.op_count >= 2 ? low_register(sub.operands[0]) : -1;
  const cs_arm_op& imm = sub.operands[sub.op_count - 1];
  if (rd < 0 || imm.type != ARM_OP_IMM || imm.imm != 1) return -1;
  if (sub.op_count == 3 && low_register(sub.operands[1]) != rd) return -1;
  return sub.op_count == 2 || sub.op_count == 3 ? rd : -1;
}

}  // namespace

// The binary search relies on decode appending addresses in ascending order. With instructions at
// 0x100, 0x102 and 0x106, 0x102 gives 1, while 0x104, inside an instruction, gives count, which is
// 3.
std::uint32_t Block::index_of(std::uint32_t a) const {
  auto it = std::lower_bound(address.begin(), address.end(), a);
  if (it == address.end() || *it != a) return count;
  return static_cast<std::uint32_t>(it - address.begin());
}

CycleModel::CycleModel() {
  if (!disassembler_.ok()) throw std::runtime_error("cannot open the Capstone disassembler");
}

CycleModel::~CycleModel() = default;

Block CycleModel::decode(std::uint32_t start, std::span<const std::uint8_t> code) const {
  const csh cs = disassembler_.handle();
  Block b;
  b.start = start;
  b.size = static_cast<std::uint32_t>(code.size());
  cs_insn* insn = nullptr;
  // A count of 0 asks for as many instructions as the bytes hold; Capstone stops at the first it
  // cannot decode, so what follows describes only the part before it.
  const std::size_t n = cs_disasm(cs, code.data(), code.size(), start, 0, &insn);
  std::size_t decoded_bytes = 0;

  // What the next instruction's cost needs to know about this one. It starts empty, so a block's
  // first load is charged as if nothing preceded it.
  bool prev_single_load = false;     // can pipeline a following load
  bool prev_alu = false;
  cs_regs prev_written{};
  std::uint8_t prev_written_count = 0;

  for (std::size_t i = 0; i < n; ++i) {
    const cs_insn& in = insn[i];
    const cs_arm& arm = in.detail->arm;
    const unsigned id = in.id;
    decoded_bytes += in.size;
    b.address.push_back(static_cast<std::uint32_t>(in.address));
    // The cycles before this instruction. With the total appended after the loop, costs of 1, 2
    // and 1 give 0, 1, 3, 4, and instruction i costs prefix[i + 1] - prefix[i].
    b.prefix.push_back(b.cost);

    const cs_arm_op* mem = memory_operand(arm);
    if (const std::optional<std::int32_t> change = sp_change(cs, in)) {
      b.sp_delta += *change;
      // sp_low is the deepest point relative to SP at entry, and the strict comparison keeps the
      // first instruction to reach it. `push {r4, lr}`, `sub sp, #16`, `add sp, #16` gives -8,
      // -24, -8, so sp_low is -24, at the `sub`.
      if (b.sp_delta < b.sp_low) {
        b.sp_low = b.sp_delta;
        b.sp_low_at = static_cast<std::uint32_t>(in.address);
      }
    } else {
      b.sp_unknown = true;
    }
    // True when the preceding ALU instruction wrote the base or index register of this access.
    auto address_depends_on_prev = [&] {
      if (!prev_alu || mem == nullptr) return false;
      for (int r = 0; r < prev_written_count; ++r)
        if (prev_written[r] == mem->mem.base || prev_written[r] == mem->mem.index) return true;
      return false;
    };

    // Each access is stamped with the cycle its instruction starts, so the accesses of one ldm or
    // ldrd share a cycle.
    const auto add_op = [&](bool store, std::uint8_t size) {
      b.memory_ops.push_back({static_cast<std::uint16_t>(i), store, size, b.prefix.back(), b.address.back()});
    };
    unsigned cost = cc::kDefault;
    bool single_load = false;
    bool alu = false;
    switch (id) {
      case ARM_INS_B:
      case ARM_INS_CBZ:
      case ARM_INS_CBNZ:
        cost = (id == ARM_INS_B && !conditional(arm)) ? cc::kBranch : cc::kConditionalBranch;
        // cbz and cbnz carry no condition code, so they are recognised by their id.
        if (id != ARM_INS_B || conditional(arm)) b.conditional_exit = true;
        break;
      case ARM_INS_BL: case ARM_INS_BLX: case ARM_INS_BX:
        cost = cc::kBranch;
        if (conditional(arm)) { cost = cc::kConditionalBranch; b.conditional_exit = true; }
        break;
      case ARM_INS_TBB: case ARM_INS_TBH: cost = cc::kTableBranch; break;
      case ARM_INS_LDRD: case ARM_INS_STRD:
        cost = cc::kDoubleLoadStore;
        if (mem && peripheral_base(mem->mem.base)) {
          // Two entries, as a doubleword is listed as two word accesses.
          add_op(id == ARM_INS_STRD, 4);
          add_op(id == ARM_INS_STRD, 4);
        }
        break;
      case ARM_INS_LDM: case ARM_INS_LDMDB: case ARM_INS_STM: case ARM_INS_STMDB: {
        const int regs = register_list_size(arm, true);
        const bool load = id == ARM_INS_LDM || id == ARM_INS_LDMDB;
        cost = cc::kRegisterListBase + regs + (load && lists_pc(arm) ? cc::kListLoadsPc : 0);
        const auto base = static_cast<arm_reg>(arm.operands[0].reg);
        if (peripheral_base(base))
          for (int r = 0; r < regs; ++r) add_op(!load, 4);
        break;
      }
      case ARM_INS_POP: case ARM_INS_PUSH:
        cost = cc::kRegisterListBase + register_list_size(arm, false) +
               (id == ARM_INS_POP && lists_pc(arm) ? cc::kListLoadsPc : 0);
        break;
      case ARM_INS_VPUSH: case ARM_INS_VPOP: case ARM_INS_VLDMIA: case ARM_INS_VLDMDB:
      case ARM_INS_VSTMIA: case ARM_INS_VSTMDB:
        cost = cc::kRegisterListBase + register_list_size(arm, id != ARM_INS_VPUSH && id != ARM_INS_VPOP);
        break;
      case ARM_INS_VLDR: case ARM_INS_VSTR:
        cost = cc::kFloatLoadStore;
        if (mem && peripheral_base(mem->mem.base)) add_op(id == ARM_INS_VSTR, 4);
        break;
      case ARM_INS_VDIV: case ARM_INS_VSQRT: cost = cc::kFloatDivide; break;
      // A quotient can feed the next load's address, so divisions count as ALU results.
      case ARM_INS_SDIV: case ARM_INS_UDIV: cost = cc::kDivide; alu = true; break;
      case ARM_INS_WFI: b.wfi = true; break;
      default:
        if (is_single_load(id)) {
          const bool to_pc = writes_pc(arm);
          // A load right after another single load overlaps with it, unless it loads PC.
          cost = (prev_single_load && !to_pc) ? cc::kPipelinedLoad : cc::kLoad;
          if (address_depends_on_prev()) cost += cc::kAddressAfterAlu;
          // Replaces the whole sum, the address penalty included; a load to PC also ends any
          // pipelining.
          if (to_pc) cost = cc::kLoadToPc;
          single_load = !to_pc;
          if (mem && peripheral_base(mem->mem.base)) add_op(false, access_size(id));
        } else if (is_single_store(id)) {
          cost = cc::kDefault;
          if (mem && peripheral_base(mem->mem.base)) add_op(true, access_size(id));
        } else if (writes_pc(arm)) {
          cost = cc::kBranch;
          if (conditional(arm)) { cost = cc::kConditionalBranch; b.conditional_exit = true; }
        } else {
          alu = true;
        }
        break;
    }
    if (cs_insn_group(cs, &in, ARM_GRP_VFP2) || cs_insn_group(cs, &in, ARM_GRP_VFP3) ||
        cs_insn_group(cs, &in, ARM_GRP_VFP4) || cs_insn_group(cs, &in, ARM_GRP_FPARMV8) ||
        cs_insn_group(cs, &in, ARM_GRP_NEON))
      b.uses_fpu = true;

    // A register-offset store stops the next load from pipelining.
    const bool reg_offset_store = is_single_store(id) && mem && mem->mem.index != ARM_REG_INVALID;
    prev_single_load = single_load && !reg_offset_store;
    prev_alu = alu;
    cs_regs read_regs;
    std::uint8_t read_count = 0;
    prev_written_count = 0;
    // Filled for ALU instructions only; the count was reset above, so an older list cannot match
    // the next address.
    if (alu) cs_regs_access(cs, &in, read_regs, &read_count, prev_written, &prev_written_count);
    b.cost += cost;

    const bool last = i + 1 == n;
    if (last) {
      b.exit_address = static_cast<std::uint32_t>(in.address);
      b.ends_with_call = id == ARM_INS_BL || id == ARM_INS_BLX;
      // Only the last instruction's exit matters; an earlier conditional one was inside an IT block.
      const bool cond_branch = (id == ARM_INS_B && conditional(arm)) || id == ARM_INS_CBZ ||
                               id == ARM_INS_CBNZ || (conditional(arm) && (writes_pc(arm) || id == ARM_INS_BX));
      b.conditional_exit = cond_branch;
      // A branch to its own address, `b .`, can never leave by itself. self_loop further requires
      // it to be the block's only instruction.
      b.exit_self_branch = id == ARM_INS_B && !conditional(arm) && arm.op_count == 1 &&
                           arm.operands[0].type == ARM_OP_IMM &&
                           static_cast<std::uint32_t>(arm.operands[0].imm) == in.address;
      b.self_loop = n == 1 && b.exit_self_branch;
    } else {
      b.conditional_exit = false;
    }
  }
  b.count = static_cast<std::uint32_t>(n);
  b.prefix.push_back(b.cost);
  // Empty code is not undecodable: both sides are 0, count is 0 and prefix holds a single 0.
  b.undecodable = decoded_bytes != code.size();
  // Must run before cs_free, as it reads the instructions. A partly decoded block is left out
  // because its decoded instructions are not all of it.
  if (!b.undecodable) b.countdown_register = countdown_register(insn, n);
  if (n > 0) cs_free(insn, n);
  return b;
}

}  // namespace sim
