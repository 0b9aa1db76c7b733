// ELF reading with libelf. The checks run on the raw header first so that every bad file gets a
// precise message, and libelf only ever sees a file whose tables lie inside it.
#include "sim/image/elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "sim/machine/memory_map.h"
#include "sim/image/name_text.h"

namespace sim {
namespace {

// The largest file taken as an image: flash is 256 KB; the rest is room for symbols and debug
// information.
constexpr std::uint64_t kMaxImageBytes = std::uint64_t{64} << 20;

std::string cannot_read(int error) {
  return std::string("cannot be read: ") + std::strerror(error);
}

// Owns one descriptor, so that each throw in read_file still closes it. Copying is deleted because
// two owners would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file, read only when it is a regular file within kMaxImageBytes: a device, a pipe or a huge
// file is refused before a byte of it is read.
std::vector<std::uint8_t> read_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) throw ImageError("no such file");
    throw ImageError(cannot_read(errno));
  }
  if (S_ISDIR(st.st_mode)) throw ImageError("is a directory, not an ELF file");
  // Runs twice: on what the path names, then on what was really opened.
  const auto check = [](const struct stat& s) {
    if (!S_ISREG(s.st_mode))
      throw ImageError("is not a regular file (an image is read from a file)");
    if (static_cast<std::uint64_t>(s.st_size) > kMaxImageBytes)
      throw ImageError("is " + std::to_string(s.st_size) +
                       " bytes, larger than any image (at most " +
                       std::to_string(kMaxImageBytes >> 20) + " MB)");
  };
  check(st);
  // Non-blocking, so that a FIFO put in the file's place since the check cannot hold the open.
  const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) throw ImageError(cannot_read(errno));
  // The path may name another file by now, so type and size are taken again from the descriptor
  // itself.
  if (::fstat(fd.get(), &st) != 0) throw ImageError(cannot_read(errno));
  check(st);
  // Up to one byte past the limit, which tells a file that grew since.
  std::vector<std::uint8_t> bytes(kMaxImageBytes + 1 < static_cast<std::uint64_t>(st.st_size) + 4096
                                      ? kMaxImageBytes + 1
                                      : static_cast<std::size_t>(st.st_size) + 4096);
  // The buffer starts 4096 bytes larger than the reported size, so a file that has not grown
  // reaches its end without a resize: 10000 bytes are read into 14096.
  std::size_t got = 0;
  for (;;) {
    // A full buffer must grow before the next read: a read of zero bytes returns 0, which would
    // pass for the end of the file. Doubling stops at one byte past the limit, and filling that
    // byte is what proves the file too large.
    if (got == bytes.size()) {
      if (got > kMaxImageBytes)
        throw ImageError("grew past the size of any image while it was read");
      bytes.resize(std::min<std::uint64_t>(2 * bytes.size(), kMaxImageBytes + 1));
    }
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ImageError(cannot_read(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxImageBytes) throw ImageError("grew past the size of any image while it was read");
  bytes.resize(got);
  if (bytes.empty()) throw ImageError("is empty");
  return bytes;
}

// Copies a header out of the raw bytes; memcpy because the offset may not be aligned for T. There
// is no bounds check here, so the caller must first know that offset + sizeof(T) lies within the
// file.
template <typename T>
T get(const std::vector<std::uint8_t>& b, std::size_t offset) {
  T value;
  std::memcpy(&value, b.data() + offset, sizeof value);
  return value;
}

// The header checks that libelf would either not make or report vaguely.
void check_header(const std::vector<std::uint8_t>& b) {
  // The size is tested first, since the class and data bytes read below lie within these EI_NIDENT
  // bytes.
  if (b.size() < EI_NIDENT || std::memcmp(b.data(), ELFMAG, SELFMAG) != 0)
    throw ImageError("is not an ELF file");
  if (b[EI_CLASS] == ELFCLASS64) throw ImageError("is a 64-bit ELF file; a 32-bit Arm image is needed");
  if (b[EI_CLASS] != ELFCLASS32) throw ImageError("has an unknown ELF class");
  if (b[EI_DATA] == ELFDATA2MSB) throw ImageError("is a big-endian ELF file; a little-endian Arm image is needed");
  if (b[EI_DATA] != ELFDATA2LSB) throw ImageError("has an unknown ELF data encoding");
  if (b.size() < sizeof(Elf32_Ehdr)) throw ImageError("is truncated (incomplete ELF header)");
  const auto eh = get<Elf32_Ehdr>(b, 0);
  if (eh.e_machine != EM_ARM) throw ImageError("is not an Arm ELF file (machine " + std::to_string(eh.e_machine) + ")");
  if (eh.e_type != ET_EXEC) throw ImageError("is not an executable ELF file");
  if (eh.e_phnum == 0) throw ImageError("has no program headers");
  if (eh.e_phentsize != sizeof(Elf32_Phdr)) throw ImageError("has malformed program headers");
  // Summed in 64 bits, because the fields are 32-bit and could wrap: offset 0xFFFFFFF0 plus one
  // 32-byte entry would become 0x10 and pass.
  if (std::uint64_t{eh.e_phoff} + std::uint64_t{eh.e_phnum} * eh.e_phentsize > b.size())
    throw ImageError("is truncated (program headers past the end of the file)");
  for (int i = 0; i < eh.e_phnum; ++i) {
    const auto ph = get<Elf32_Phdr>(b, eh.e_phoff + i * sizeof(Elf32_Phdr));
    // parse slices the file by these same two fields without testing them again. Other segment
    // types are not copied, so their ranges do not matter.
    if (ph.p_type == PT_LOAD && std::uint64_t{ph.p_offset} + ph.p_filesz > b.size())
      throw ImageError("is truncated (segment " + std::to_string(i) + " past the end of the file)");
  }
  // An offset of zero means that the file has no section headers, which is accepted: such an image
  // loads without symbols.
  if (eh.e_shoff != 0 && (eh.e_shentsize != sizeof(Elf32_Shdr) ||
                          std::uint64_t{eh.e_shoff} + std::uint64_t{eh.e_shnum} * eh.e_shentsize > b.size()))
    throw ImageError("is truncated (section headers past the end of the file)");
}

// Lets a unique_ptr end the libelf session on each way out of parse, throws included.
struct ElfCloser {
  void operator()(Elf* e) const { elf_end(e); }
};

// Walks the sections and collects the named functions, objects and untyped labels of each
// SHT_SYMTAB section, in file order. A file without such a section gives an empty list, not an
// error.
std::vector<Symbol> read_symbols(Elf* elf, std::size_t file_size) {
  std::vector<Symbol> out;
  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(elf, scn)) != nullptr) {
    GElf_Shdr sh;
    if (gelf_getshdr(scn, &sh) == nullptr || sh.sh_type != SHT_SYMTAB) continue;
    // check_header bounds the table of section headers but not what the sections hold, so the
    // symbol table's own range is tested here.
    if (sh.sh_offset + sh.sh_size > file_size) throw ImageError("is truncated (symbol table past the end of the file)");
    Elf_Data* data = elf_getdata(scn, nullptr);
    // A zero entry size must be refused before the division below.
    if (data == nullptr || sh.sh_entsize == 0) throw ImageError("has an unreadable symbol table");
    const std::size_t count = sh.sh_size / sh.sh_entsize;
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Sym s;
      if (gelf_getsym(data, static_cast<int>(i), &s) == nullptr) continue;
      const char* name = elf_strptr(elf, sh.sh_link, s.st_name);
      if (name == nullptr || *name == '\0') continue;
      const int type = GELF_ST_TYPE(s.st_info);
      if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE) continue;
      // Untyped symbols are kept when defined, as labels from assembly or a linker script often
      // have no type; undefined ones have no address to offer.
      if (type == STT_NOTYPE && s.st_shndx == SHN_UNDEF) continue;
      if (name[0] == '$') continue;  // mapping symbols
      const bool function = type == STT_FUNC;
      // Bit 0 of an Arm function symbol marks Thumb code and is not part of the address: 0x101
      // becomes 0x100. Data may really lie at an odd address, so other symbols keep all bits.
      const auto address = static_cast<std::uint32_t>(s.st_value) & (function ? ~1u : ~0u);
      out.push_back({name, valid_utf8(plain_name(name)), address, static_cast<std::uint32_t>(s.st_size), function});
    }
  }
  return out;
}

}  // namespace

// Demangles C++ names, then cuts from the parameter list on: "_ZN3foo3barEi" becomes
// "foo::bar(int)", then "foo::bar". Overloads therefore share one plain name. A name that does not
// demangle goes on as it is.
std::string plain_name(const std::string& mangled) {
  std::string name = mangled;
  if (mangled.rfind("_Z", 0) == 0) {
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, hence std::free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> d(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && d) name = d.get();
  }
  // Drop the parameter list: the bracket that matches the last ')'.
  auto close = name.rfind(')');
  if (close == std::string::npos || name.find('(') == std::string::npos) return name;
  int depth = 0;
  // Scans backwards and counts depth, because parameters may hold brackets of their own: in
  // "f(void (*)(int))" the depth goes 1, 2, 1, 2, 1, 0 and leaves "f". Whatever follows the last
  // ')', such as " const", is dropped too.
  for (std::size_t i = close + 1; i-- > 0;) {
    if (name[i] == ')') ++depth;
    // A name that is nothing but a parameter list keeps it: an empty name would describe nothing.
    if (name[i] == '(' && --depth == 0) return i > 0 ? name.substr(0, i) : name;
  }
  return name;
}

ElfImage ElfImage::load(const std::string& path) { return parse(read_file(path)); }

// Takes the raw bytes through check_header, then libelf, then the segment and symbol readers; the
// constructor makes the last checks. Each failure is an ImageError, so a returned image has passed
// them all.
ElfImage ElfImage::parse(std::vector<std::uint8_t> bytes) {
  if (bytes.empty()) throw ImageError("is empty");
  check_header(bytes);
  // libelf requires this call before its other functions.
  if (elf_version(EV_CURRENT) == EV_NONE) throw ImageError("cannot be read: libelf unavailable");
  // libelf works on this buffer in place, so bytes must stay alive and unresized while elf exists.
  std::unique_ptr<Elf, ElfCloser> elf(
      elf_memory(reinterpret_cast<char*>(bytes.data()), bytes.size()));
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF) throw ImageError("is not an ELF file");
  std::size_t phnum = 0;
  if (elf_getphdrnum(elf.get(), &phnum) != 0) throw ImageError("has unreadable program headers");
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < phnum; ++i) {
    GElf_Phdr ph;
    if (gelf_getphdr(elf.get(), static_cast<int>(i), &ph) == nullptr)
      throw ImageError("has unreadable program headers");
    if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
    const auto vaddr = static_cast<std::uint32_t>(ph.p_vaddr);
    const auto paddr = static_cast<std::uint32_t>(ph.p_paddr);
    const auto in_memory = [](std::uint32_t a, std::uint64_t n) {
      return memory_map::in_flash(a, n) || memory_map::in_sram(a, n);
    };
    char where[96];
    std::snprintf(where, sizeof where, "segment %zu at 0x%08x (%llu bytes)", i, vaddr,
                  static_cast<unsigned long long>(ph.p_memsz));
    // The run address must have room for the full memory size, the load address for the bytes in
    // the file. They differ for initialised data, which typically runs in RAM but is stored in
    // flash.
    if (!in_memory(vaddr, ph.p_memsz) || (ph.p_filesz > 0 && !in_memory(paddr, ph.p_filesz)))
      throw ImageError(std::string("has ") + where + " outside flash and RAM");
    // Zero-initialised data has a range to check but no bytes to load.
    if (ph.p_filesz == 0) continue;
    // The physical address is kept, since that is where the bytes lie at reset.
    Segment s{paddr, {}};
    s.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(ph.p_offset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(ph.p_offset + ph.p_filesz));
    segments.push_back(std::move(s));
  }
  std::vector<Symbol> symbols = read_symbols(elf.get(), bytes.size());
  return ElfImage(std::move(segments), std::move(symbols));
}

// functions_ points into symbols_, so symbols_ must not grow or be reordered afterwards. The sort
// by address is what function_at's binary search relies on.
ElfImage::ElfImage(std::vector<Segment> segments, std::vector<Symbol> symbols)
    : segments_(std::move(segments)), symbols_(std::move(symbols)) {
  for (const auto& s : symbols_)
    if (s.function) functions_.push_back(&s);
  std::sort(functions_.begin(), functions_.end(),
            [](const Symbol* a, const Symbol* b) { return a->address < b->address; });
  check_layout();
}

// Also sets initial_sp_ and reset_vector_ from the words at addresses 0 and 4.
void ElfImage::check_layout() {
  // The vector table's first two words must be part of the image.
  auto word_at = [&](std::uint32_t address) -> std::optional<std::uint32_t> {
    for (const auto& s : segments_) {
      // The whole word must lie in one segment; one split across two counts as absent.
      if (address >= s.load_address && address + 4 <= s.load_address + s.bytes.size()) {
        std::uint32_t w;
        std::memcpy(&w, s.bytes.data() + (address - s.load_address), 4);
        return w;
      }
    }
    return std::nullopt;
  };
  const auto sp = word_at(0), reset = word_at(4);
  if (!sp || !reset) throw ImageError("has no vector table at address 0");
  initial_sp_ = *sp;
  reset_vector_ = *reset;
  char msg[96];
  // The stack pointer is lowered before each push, so the address just past the end of RAM is a
  // valid start, while the base itself leaves no room.
  if (initial_sp_ <= memory_map::kSramBase || initial_sp_ > memory_map::kSramBase + memory_map::kSramSize) {
    std::snprintf(msg, sizeof msg, "has an initial stack pointer 0x%08x outside RAM", initial_sp_);
    throw ImageError(msg);
  }
  // Bit 0 must be set, as these cores run only Thumb code. It is cleared for the range test, which
  // asks for room for one half-word instruction.
  if ((reset_vector_ & 1) == 0 || !memory_map::in_flash(reset_vector_ & ~1u, 2)) {
    std::snprintf(msg, sizeof msg, "has a reset vector 0x%08x outside flash (or not Thumb)", reset_vector_);
    throw ImageError(msg);
  }
}

// Compares plain names, so for overloads the first in symbol table order wins. The pointer refers
// into symbols_.
const Symbol* ElfImage::find(std::string_view plain) const {
  for (const auto& s : symbols_)
    if (s.plain == plain) return &s;
  return nullptr;
}

// Finds the last function that starts at or below the address, then tests its extent. With size
// 0x10 at 0x100, 0x10f matches and 0x110 gives nullptr. A size below 2 counts as 2, so that an
// unsized function still owns its first half-word.
const Symbol* ElfImage::function_at(std::uint32_t address) const {
  auto it = std::upper_bound(functions_.begin(), functions_.end(), address,
                             [](std::uint32_t a, const Symbol* s) { return a < s->address; });
  if (it == functions_.begin()) return nullptr;
  const Symbol* s = *std::prev(it);
  // Subtract rather than add: a symbol near the top of the address space must not wrap.
  if (address - s->address < std::max<std::uint32_t>(s->size, 2)) return s;
  return nullptr;
}

// With main at 0x100, 0x100 gives "main" and 0x104 gives "main+0x4"; an address outside each
// function is printed as hex.
std::string ElfImage::describe(std::uint32_t address) const {
  char buf[32];
  if (const Symbol* s = function_at(address)) {
    if (address == s->address) return s->plain;
    std::snprintf(buf, sizeof buf, "+0x%x", address - s->address);
    return s->plain + buf;
  }
  std::snprintf(buf, sizeof buf, "0x%08x", address);
  return buf;
}

}  // namespace sim
