// The linked images: vector table at 0 with the stack pointer and handlers in their slots, the stack
// at the top of SRAM, and the flashable files beside each .elf.
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "images.h"

namespace {

// Sections and symbols are keyed by name, so when two share a name the one read last is kept. The
// words stay empty if the file has no .vectors section.
struct Image {
  std::map<std::string, GElf_Shdr> sections;
  std::map<std::string, std::uint32_t> symbols;
  std::vector<std::uint32_t> vectors;
};

// Returns nullopt only when the file cannot be opened. libelf requires the elf_version call before
// elf_begin.
std::optional<Image> read_image(const std::string& path) {
  elf_version(EV_CURRENT);
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return std::nullopt;
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  Image image;
  size_t names = 0;
  elf_getshdrstrndx(elf, &names);
  for (Elf_Scn* scn = elf_nextscn(elf, nullptr); scn != nullptr; scn = elf_nextscn(elf, scn)) {
    GElf_Shdr shdr;
    gelf_getshdr(scn, &shdr);
    const std::string name = elf_strptr(elf, names, shdr.sh_name);
    image.sections[name] = shdr;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (name == ".vectors" && data != nullptr) {
      // The words are copied out because elf_end frees the buffer that data points to. The size is
      // in bytes, so 228 bytes give 57 words.
      image.vectors.resize(data->d_size / 4);
      std::memcpy(image.vectors.data(), data->d_buf, image.vectors.size() * 4);
    }
    // Symbol names are offsets into the string table that sh_link names, not into the section name
    // table used above.
    if (shdr.sh_type == SHT_SYMTAB && data != nullptr) {
      for (size_t i = 0; i < shdr.sh_size / shdr.sh_entsize; ++i) {
        GElf_Sym sym;
        gelf_getsym(data, static_cast<int>(i), &sym);
        image.symbols[elf_strptr(elf, shdr.sh_link, sym.st_name)] =
            static_cast<std::uint32_t>(sym.st_value);
      }
    }
  }
  elf_end(elf);
  close(fd);
  return image;
}

class LinkedImage : public ::testing::TestWithParam<std::string> {};

TEST_P(LinkedImage, VectorTableAndMemoryLayout) {
  const std::string elf = test_support::image_path(GetParam());
  const auto image = read_image(elf);
  ASSERT_TRUE(image) << elf << " is missing: run `make firmware`";
  for (const char* ext : {".hex", ".bin", ".map"})
    EXPECT_TRUE(std::filesystem::is_regular_file(test_support::image_path(GetParam(), ext))) << GetParam() << ext;

  ASSERT_TRUE(image->sections.count(".vectors"));
  EXPECT_EQ(image->sections.at(".vectors").sh_addr, 0u);
  ASSERT_EQ(image->vectors.size(), 57u);
  EXPECT_EQ(image->vectors[0], 0x2001'0000u);
  EXPECT_EQ(image->symbols.at("__STACK_END"), 0x2001'0000u);

  // Bit 0 of a Cortex-M vector marks Thumb code and must be set. Or-ing it in gives the same
  // result whether or not the symbol value carries it: 0x100 and 0x101 both become 0x101.
  const std::uint32_t reset = image->symbols.at("Reset_Handler") | 1;
  const std::uint32_t fault = image->symbols.at("Default_Handler") | 1;
  EXPECT_EQ(image->vectors[1], reset);
  for (int slot = 2; slot < 57; ++slot) {
    // Slots 7 to 10 and 13 are reserved by the Cortex-M architecture and hold 0. The other slots
    // from 2 up share one handler.
    const bool reserved = (slot >= 7 && slot <= 10) || slot == 13;
    EXPECT_EQ(image->vectors[static_cast<std::size_t>(slot)], reserved ? 0u : fault)
        << "slot " << slot;
  }

  ASSERT_TRUE(image->sections.count(".stack"));
  // 0x2000'FE00 plus 512 is 0x2001'0000, the initial stack pointer in slot 0, and the stack grows
  // down from there.
  EXPECT_EQ(image->sections.at(".stack").sh_addr, 0x2000'FE00u);
  EXPECT_EQ(image->sections.at(".stack").sh_size, 512u);
  EXPECT_FALSE(image->sections.count(".heap"));
}

INSTANTIATE_TEST_SUITE_P(AllImages, LinkedImage, ::testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName());

}  // namespace
