/*
 * Builds two tables from a firmware image: its functions in address order and the conditional
 * branches inside them, with their source lines. The constructor fills both; function_at then
 * turns an address into an index into the functions, and its non-const form adds an entry for an
 * address that no symbol covers.
 */
#include "profile/code_map.h"

#include <capstone/capstone.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "sim/image/disassembler.h"

namespace profile {
namespace {

bool conditional(const cs_arm& arm) { return arm.cc != ARM_CC_AL && arm.cc != ARM_CC_INVALID; }

// As the cycle model tells a conditional exit of a block.
bool conditional_branch(const cs_insn& in) {
  const cs_arm& arm = in.detail->arm;
  // These carry no condition code, so the test below would miss them.
  if (in.id == ARM_INS_CBZ || in.id == ARM_INS_CBNZ) return true;
  if (!conditional(arm)) return false;
  if (in.id == ARM_INS_B || in.id == ARM_INS_BX) return true;
  return arm.op_count > 0 && arm.operands[0].type == ARM_OP_REG &&
         arm.operands[0].reg == ARM_REG_PC && (arm.operands[0].access & CS_AC_WRITE) != 0;
}

// Null unless the whole range lies in one segment. The sums are 64 bits wide, so 0xfffffff0 plus
// 0x20 does not wrap to a low address.
const std::uint8_t* bytes_at(const sim::ElfImage& image, std::uint32_t address,
                             std::uint32_t size) {
  for (const auto& s : image.segments())
    if (address >= s.load_address &&
        std::uint64_t{address} + size <= s.load_address + std::uint64_t{s.bytes.size()})
      return s.bytes.data() + (address - s.load_address);
  return nullptr;
}

}  // namespace

CodeMap::CodeMap(const sim::ElfImage& image, const SourceLines& lines) : lines_(lines) {
  for (const sim::Symbol& s : image.symbols())
    if (s.function && s.size > 0)
      functions_.push_back(
          {s.plain, s.address, s.size, lines.declaration(s.address).value_or(lines.at(s.address))});
  std::sort(functions_.begin(), functions_.end(),
            [](const Function& a, const Function& b) { return a.address < b.address; });
  functions_.erase(
      std::unique(functions_.begin(), functions_.end(),
                  [](const Function& a, const Function& b) { return a.address == b.address; }),
      functions_.end());
  // Only the entries up to here are sorted and searched; unnamed ones are appended behind them,
  // which keeps earlier indexes valid.
  symbol_functions_ = functions_.size();

  const sim::Disassembler disassembler;
  // Without a disassembler the functions can still be looked up, but there are no branches.
  if (!disassembler.ok()) return;
  const csh cs = disassembler.handle();
  cs_insn* insn = cs_malloc(cs);
  for (const Function& f : functions_) {
    const std::uint8_t* code = bytes_at(image, f.address, f.size);
    if (!code) continue;
    std::uint64_t address = f.address;
    const std::uint64_t end = std::uint64_t{f.address} + f.size;
    while (address < end) {
      if (lines.in_data(static_cast<std::uint32_t>(address))) {
        // Data inside a function is stepped over, so that its bytes are not decoded as
        // instructions.
        const auto next = lines.code_after(static_cast<std::uint32_t>(address));
        if (!next || *next >= end) break;
        address = *next;
        continue;
      }
      const std::uint8_t* at = code + (address - f.address);
      std::size_t left = end - address;
      // On success this moves address past the instruction, which is why the branch's own address
      // is read from insn below; on failure address stays put, and the step of 2 keeps the loop
      // going.
      if (!cs_disasm_iter(cs, &at, &left, &address, insn)) {
        address += 2;  // not an instruction: go on at the next half-word
        continue;
      }
      if (conditional_branch(*insn)) {
        const auto a = static_cast<std::uint32_t>(insn->address);
        branches_.push_back({a, lines.at(a)});
      }
    }
  }
  cs_free(insn, 1);
}

int CodeMap::function_at(std::uint32_t address) const {
  auto it = std::upper_bound(
      functions_.begin(), functions_.begin() + static_cast<std::ptrdiff_t>(symbol_functions_),
      address, [](std::uint32_t a, const Function& f) { return a < f.address; });
  if (it == functions_.begin()) return -1;
  --it;
  // With a function at 0x100 of size 0x20, address 0x110 is inside, while 0x130 lies 0x30 in and
  // gives -1.
  return address - it->address < it->size ? static_cast<int>(it - functions_.begin()) : -1;
}

int CodeMap::function_at(std::uint32_t address) {
  // as_const picks the overload that only searches; without it this one would call itself without
  // end.
  if (const int i = std::as_const(*this).function_at(address); i >= 0) return i;
  auto [it, added] = unnamed_.try_emplace(address, static_cast<int>(functions_.size()));
  if (added) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%08x", address);
    functions_.push_back({name, address, 0, {}});
  }
  return it->second;
}

int CodeMap::find(const std::string& name) const {
  for (std::size_t i = 0; i < functions_.size(); ++i)
    if (functions_[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace profile
