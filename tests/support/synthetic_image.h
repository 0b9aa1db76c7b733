/*
 * Builds tiny Arm programs for tests without an assembler. Chained Code calls collect halfwords in
 * order, and flash_bytes() places them behind the vector table. From there image() wraps the bytes
 * as one segment at address 0, while elf_file() takes such bytes and puts ELF headers in front of
 * them.
 */
#pragma once
// Small hand-assembled images: a vector table (SP at the top of RAM, reset at 0x100) and Thumb code
// from 0x100, as an in-memory image or as the bytes of a 32-bit little-endian Arm ELF file.
#include <elf.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "sim/image/elf_image.h"

namespace sim_test {

inline constexpr std::uint32_t kCodeBase = 0x100;
inline constexpr std::uint32_t kStackTop = 0x2001'0000;

class Code {
 public:
  Code& h(std::uint16_t halfword) {
    halfwords_.push_back(halfword);
    return *this;
  }
  Code& hs(std::initializer_list<std::uint16_t> list) {
    for (auto x : list) h(x);
    return *this;
  }
  Code& nops(unsigned n) {
    for (unsigned i = 0; i < n; ++i) h(0xBF00);
    return *this;
  }
  // MOVW/MOVT rd, #imm16 (Thumb-2 T3 encodings).
  Code& movw(unsigned rd, std::uint16_t imm) { return wide(0xF240, rd, imm); }
  Code& movt(unsigned rd, std::uint16_t imm) { return wide(0xF2C0, rd, imm); }
  // Low halfword first, so the word reads back as `w` in little-endian memory. No padding is
  // added: a literal that needs 4-byte alignment depends on what was emitted before it.
  Code& word(std::uint32_t w) { return h(static_cast<std::uint16_t>(w)).h(static_cast<std::uint16_t>(w >> 16)); }
  Code& branch_to_self() { return h(0xE7FE); }
  // Address of the next halfword to be added: after one movw and one movt (four halfwords) it is
  // 0x108.
  std::uint32_t here() const { return kCodeBase + 2 * static_cast<std::uint32_t>(halfwords_.size()); }
  const std::vector<std::uint16_t>& halfwords() const { return halfwords_; }

 private:
  // Scatters the immediate over both halfwords: movw(1, 0x4C20) gives 0xF644, 0x4120. `rd` is not
  // masked, so it must stay below 16.
  Code& wide(std::uint16_t op, unsigned rd, std::uint16_t imm) {
    const std::uint16_t first = op | static_cast<std::uint16_t>(((imm >> 11) & 1) << 10) | ((imm >> 12) & 0xF);
    const std::uint16_t second = static_cast<std::uint16_t>(((imm >> 8) & 7) << 12) | static_cast<std::uint16_t>(rd << 8) |
                                 (imm & 0xFF);
    return h(first).h(second);
  }
  std::vector<std::uint16_t> halfwords_;
};

// Bit 0 of `reset` selects Thumb state. Vectors after the first two stay zero.
inline std::vector<std::uint8_t> flash_bytes(const Code& code, std::uint32_t sp = kStackTop,
                                             std::uint32_t reset = kCodeBase | 1) {
  std::vector<std::uint8_t> b(kCodeBase + 2 * code.halfwords().size(), 0);
  std::memcpy(b.data(), &sp, 4);
  std::memcpy(b.data() + 4, &reset, 4);
  std::memcpy(b.data() + kCodeBase, code.halfwords().data(), 2 * code.halfwords().size());
  return b;
}

inline sim::ElfImage image(const Code& code) {
  return sim::ElfImage({sim::Segment{0, flash_bytes(code)}}, {});
}

// A minimal executable ELF holding `flash` at address 0, in one loadable segment.
inline std::vector<std::uint8_t> elf_file(const std::vector<std::uint8_t>& flash) {
  Elf32_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS32;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_EXEC;
  eh.e_machine = EM_ARM;
  eh.e_version = EV_CURRENT;
  eh.e_entry = kCodeBase | 1;
  eh.e_phoff = sizeof(Elf32_Ehdr);
  eh.e_ehsize = sizeof(Elf32_Ehdr);
  eh.e_phentsize = sizeof(Elf32_Phdr);
  eh.e_phnum = 1;
  Elf32_Phdr ph{};
  ph.p_type = PT_LOAD;
  // The two headers take 84 bytes, so they fit below 0x100, and that offset agrees with address 0
  // modulo p_align.
  ph.p_offset = 0x100;
  ph.p_vaddr = 0;
  ph.p_paddr = 0;
  ph.p_filesz = static_cast<Elf32_Word>(flash.size());
  ph.p_memsz = ph.p_filesz;
  ph.p_flags = PF_R | PF_X;
  ph.p_align = 4;
  std::vector<std::uint8_t> out(0x100 + flash.size(), 0);
  std::memcpy(out.data(), &eh, sizeof eh);
  std::memcpy(out.data() + eh.e_phoff, &ph, sizeof ph);
  std::memcpy(out.data() + 0x100, flash.data(), flash.size());
  return out;
}

}  // namespace sim_test
