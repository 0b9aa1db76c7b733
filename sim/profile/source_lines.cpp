/*
 * Flattens the line tables of an image's compile units into one vector of rows sorted by address,
 * with sorted function declarations and mapping symbols beside it. load() does all the reading and
 * sorting, and closes the file before it returns. The queries then only search these vectors,
 * mostly by bisection, so a change to a sort order in load() or mapping_symbols() breaks them.
 * Rows and declarations share one numbering of file names.
 */
#include "profile/source_lines.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <fcntl.h>
#include <gelf.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>

namespace profile {
namespace {

// Closes the file and the DWARF session on every way out.
struct DwarfFile {
  int fd = -1;
  Dwarf* dwarf = nullptr;
  // The session goes first because it reads through the descriptor. The defaults let a throw
  // halfway through load() release just what was opened.
  ~DwarfFile() {
    if (dwarf) dwarf_end(dwarf);
    if (fd >= 0) ::close(fd);
  }
};

// Collects the ARM mapping symbols $t (Thumb code) and $d (data) as (address, is data). A suffix
// after a dot is allowed: "$d.12" counts, "$data" does not.
std::vector<std::pair<std::uint32_t, bool>> mapping_symbols(Elf* elf) {
  std::vector<std::pair<std::uint32_t, bool>> out;
  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(elf, scn)) != nullptr) {
    GElf_Shdr shdr;
    if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_SYMTAB || shdr.sh_entsize == 0) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data) continue;
    const std::size_t count = shdr.sh_size / shdr.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(i), &sym)) continue;
      const char* name = elf_strptr(elf, shdr.sh_link, sym.st_name);
      if (!name || name[0] != '$' || (name[1] != 'd' && name[1] != 't') ||
          (name[2] != '\0' && name[2] != '.'))
        continue;
      // Bit 0 can carry the Thumb flag, so it is cleared: 0x8001 is stored as 0x8000.
      out.emplace_back(static_cast<std::uint32_t>(sym.st_value & ~1u), name[1] == 'd');
    }
  }
  // Pairs order false before true, so where code and data are marked at one address the data entry
  // comes last and wins in in_data().
  std::sort(out.begin(), out.end());
  return out;
}

// Every function with code in the tree under `die`: its address and its declaration.
void collect_functions(Dwarf_Die* die,
                       const std::function<void(Dwarf_Addr, const char*, int)>& add) {
  Dwarf_Die child;
  if (dwarf_child(die, &child) != 0) return;
  do {
    const int tag = dwarf_tag(&child);
    if (tag == DW_TAG_subprogram) {
      Dwarf_Addr low = 0;
      int line = 0;
      const char* file = dwarf_decl_file(&child);
      // A subprogram without a low address, such as a mere declaration, has no code to look up and
      // is skipped.
      if (dwarf_lowpc(&child, &low) == 0 && file && dwarf_decl_line(&child, &line) == 0)
        add(low, file, line);
    }
    // Methods and namespaced functions sit below these tags. Other entries, function bodies
    // included, are not descended into.
    if (tag == DW_TAG_namespace || tag == DW_TAG_structure_type || tag == DW_TAG_class_type)
      collect_functions(&child, add);
  } while (dwarf_siblingof(&child, &child) == 0);
}

}  // namespace

SourceLines SourceLines::load(const std::string& path) {
  DwarfFile f;
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) throw std::runtime_error("cannot be read");
  f.dwarf = dwarf_begin(f.fd, DWARF_C_READ);
  if (!f.dwarf) throw std::runtime_error("has no debugging information (build it with -g)");
  SourceLines out;
  std::map<std::string, int> file_index;
  // Gives each distinct name one index across all units: the first is 0, the next new one 1, and a
  // repeated name gets its earlier index. Equal indices therefore mean equal names, which the
  // duplicate removal below relies on.
  const auto file_of = [&](const char* name) {
    auto [it, added] = file_index.try_emplace(name, static_cast<int>(out.files_.size()));
    if (added) out.files_.emplace_back(name);
    return it->second;
  };
  Dwarf_Off offset = 0, next = 0;
  std::size_t header = 0;
  // `offset` is where a unit's header starts and its first DIE follows `header` bytes later. The
  // end of the units and a read error both end the loop.
  while (dwarf_nextcu(f.dwarf, offset, &next, &header, nullptr, nullptr, nullptr) == 0) {
    Dwarf_Die cu;
    if (dwarf_offdie(f.dwarf, offset + header, &cu)) {
      Dwarf_Lines* lines = nullptr;
      std::size_t n = 0;
      if (dwarf_getsrclines(&cu, &lines, &n) == 0) {
        for (std::size_t i = 0; i < n; ++i) {
          Dwarf_Line* l = dwarf_onesrcline(lines, i);
          Dwarf_Addr address = 0;
          int line = 0;
          bool end = false;
          if (!l || dwarf_lineaddr(l, &address) != 0 || dwarf_lineno(l, &line) != 0 ||
              dwarf_lineendsequence(l, &end) != 0)
            continue;
          const char* name = dwarf_linesrc(l, nullptr, nullptr);
          SourceLine where;
          if (!end && name && line > 0) where = {file_of(name), line};
          out.rows_.push_back({static_cast<std::uint32_t>(address), where, end});
        }
      }
      collect_functions(&cu, [&](Dwarf_Addr low, const char* file, int line) {
        out.declarations_.push_back({static_cast<std::uint32_t>(low), {file_of(file), line}});
      });
    }
    offset = next;
  }
  if (out.rows_.empty()) throw std::runtime_error("has no line table (build it with -g)");
  // At one address, a sequence's end comes before the next sequence's start; otherwise the
  // table's order is kept, the last row at an address being the one that holds it.
  std::stable_sort(out.rows_.begin(), out.rows_.end(), [](const Row& a, const Row& b) {
    return a.address != b.address ? a.address < b.address : a.end_sequence && !b.end_sequence;
  });
  for (const Row& r : out.rows_)
    if (r.where.file >= 0) out.lines_with_code_.push_back(r.where);
  std::sort(out.lines_with_code_.begin(), out.lines_with_code_.end(),
            [](SourceLine a, SourceLine b) {
              return a.file != b.file ? a.file < b.file : a.line < b.line;
            });
  // unique() drops only neighbours, hence the sort by file and line before it.
  out.lines_with_code_.erase(
      std::unique(out.lines_with_code_.begin(), out.lines_with_code_.end(),
                  [](SourceLine a, SourceLine b) { return a.file == b.file && a.line == b.line; }),
      out.lines_with_code_.end());
  std::sort(out.declarations_.begin(), out.declarations_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // Without an ELF handle the mapping stays empty and in_data() answers false everywhere.
  if (Elf* elf = dwarf_getelf(f.dwarf)) out.mapping_ = mapping_symbols(elf);
  return out;
}

SourceLine SourceLines::at(std::uint32_t address) const {
  // The last row at or before the address.
  auto it = std::upper_bound(rows_.begin(), rows_.end(), address,
                             [](std::uint32_t a, const Row& r) { return a < r.address; });
  if (it == rows_.begin()) return {};
  --it;
  return it->end_sequence ? SourceLine{} : it->where;
}

// Matches only a function's exact start; an address inside its body gives nullopt.
std::optional<SourceLine> SourceLines::declaration(std::uint32_t address) const {
  auto it = std::lower_bound(declarations_.begin(), declarations_.end(), address,
                             [](const auto& d, std::uint32_t a) { return d.first < a; });
  if (it == declarations_.end() || it->first != address) return std::nullopt;
  return it->second;
}

void SourceLines::lines_at(std::uint32_t address, std::vector<SourceLine>& out) const {
  out.clear();
  auto it = std::upper_bound(rows_.begin(), rows_.end(), address,
                             [](std::uint32_t a, const Row& r) { return a < r.address; });
  if (it == rows_.begin()) return;
  --it;
  if (it->end_sequence) return;
  out.push_back(it->where);
  if (it->address != address) return;
  // A sequence end at the same address closes the code before it, so the walk back stops there.
  while (it != rows_.begin() && std::prev(it)->address == address && !std::prev(it)->end_sequence) {
    --it;
    if (it->where.file >= 0) out.push_back(it->where);
  }
}

// {address, true} sorts after both kinds of symbol at that address, so the entry before the bound
// is the last at or before it. Addresses ahead of the first symbol count as code.
bool SourceLines::in_data(std::uint32_t address) const {
  auto it = std::upper_bound(mapping_.begin(), mapping_.end(), std::pair{address, true});
  return it != mapping_.begin() && std::prev(it)->second;
}

// Starts strictly after `address` and passes over consecutive data symbols until one marks code.
std::optional<std::uint32_t> SourceLines::code_after(std::uint32_t address) const {
  for (auto it = std::upper_bound(mapping_.begin(), mapping_.end(), std::pair{address, true});
       it != mapping_.end(); ++it)
    if (!it->second) return it->first;
  return std::nullopt;
}

}  // namespace profile
