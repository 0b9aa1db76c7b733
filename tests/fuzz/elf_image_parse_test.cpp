// The in-memory loader the fuzzer drives is the file loader's own path, and the two fixes the fuzzer
// led to hold: a symbol near the top of the address space still covers its own entry, and a name
// that is only a parameter list keeps a printable name.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images.h"
#include "sim/image/elf_image.h"

namespace {

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ElfImageParse, MatchesTheFileLoader) {
  const std::string path = test_support::image_path("single-breath");
  const auto from_file = sim::ElfImage::load(path);
  const auto from_bytes = sim::ElfImage::parse(file_bytes(path));
  EXPECT_EQ(from_bytes.initial_sp(), from_file.initial_sp());
  EXPECT_EQ(from_bytes.reset_vector(), from_file.reset_vector());
  ASSERT_EQ(from_bytes.segments().size(), from_file.segments().size());
  for (std::size_t i = 0; i < from_file.segments().size(); ++i) {
    EXPECT_EQ(from_bytes.segments()[i].load_address, from_file.segments()[i].load_address);
    EXPECT_EQ(from_bytes.segments()[i].bytes, from_file.segments()[i].bytes);
  }
  EXPECT_EQ(from_bytes.symbols().size(), from_file.symbols().size());
  ASSERT_NE(from_bytes.find("main"), nullptr);
}

TEST(ElfImageParse, RefusesEmptyAndForeignBytes) {
  EXPECT_THROW(sim::ElfImage::parse({}), sim::ImageError);
  EXPECT_THROW(sim::ElfImage::parse({'n', 'o', 't', ' ', 'e', 'l', 'f'}), sim::ImageError);
}

// A tiny in-memory image: vector table in flash and the given functions.
sim::ElfImage image_with(std::vector<sim::Symbol> symbols) {
  std::vector<std::uint8_t> vectors = {0x00, 0x00, 0x01, 0x20, 0x09, 0x00, 0x00, 0x00};
  return sim::ElfImage({{0, vectors}}, std::move(symbols));
}

TEST(ElfImageParse, FunctionAtTheTopOfTheAddressSpaceCoversItsEntry) {
  const auto image = image_with({{"top", "top", 0xFFFF'FC00u, 0x1000u, true}});
  const sim::Symbol* s = image.function_at(0xFFFF'FC00u);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->name, "top");
  EXPECT_EQ(image.function_at(0xFFFF'FFFEu), s);
  EXPECT_EQ(image.function_at(0xFFFF'FBFEu), nullptr);
  EXPECT_EQ(image.describe(0xFFFF'FC10u), "top+0x10");
}

TEST(ElfImageParse, PlainNameNeverEmpty) {
  struct Case {
    const char* mangled;
    const char* plain;
  } const cases[] = {
      {"_Z16breath_fresh_Redv", "breath_fresh_Red"},
      {"_Z7LED_Setiiii", "LED_Set"},
      {"main", "main"},
      {"(x)", "(x)"},
      {"f(g(x))", "f"},
  };
  for (const auto& c : cases) EXPECT_EQ(sim::plain_name(c.mangled), c.plain) << c.mangled;
}

}  // namespace
