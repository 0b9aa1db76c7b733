// The line table as the image records it (against binutils' addr2line), and source paths mapped to
// the user's folder.
#include "profile/source_lines.h"

#include <gtest/gtest.h>

#include <sstream>

#include "command.h"
#include "images.h"
#include "profile/code_map.h"
#include "profile/source_prefix.h"
#include "sim/image/elf_image.h"

namespace {

class LineTable : public ::testing::TestWithParam<std::string> {};

// Every half-word of every function: the same file and line as addr2line gives.
TEST_P(LineTable, LinesOfEveryAddressAsAddr2lineReadsThem) {
  const std::string path = test_support::image_path(GetParam());
  const sim::ElfImage image = sim::ElfImage::load(path);
  const profile::SourceLines lines = profile::SourceLines::load(path);
  std::vector<std::uint32_t> addresses;
  for (const sim::Symbol& s : image.symbols())
    if (s.function)
      for (std::uint32_t a = s.address; a < s.address + s.size; a += 2) addresses.push_back(a);
  ASSERT_GT(addresses.size(), 100u);
  std::ostringstream command;
  command << ADDR2LINE << " -e " << path;
  for (std::uint32_t a : addresses) command << " 0x" << std::hex << a;
  const CommandResult r = run(command.str());
  ASSERT_EQ(r.status, 0) << r.output;
  std::istringstream out(r.output);
  std::size_t i = 0, with_line = 0;
  for (std::string l; std::getline(out, l) && i < addresses.size(); ++i) {
    l = l.substr(0, l.find(" (discriminator"));
    // The images were compiled in a folder they record as `.`: addr2line puts it before the file.
    if (l.starts_with("./")) l.erase(0, 2);
    const profile::SourceLine at = lines.at(addresses[i]);
    const std::string ours = at.file < 0 ? "??"
                                         : lines.files()[static_cast<std::size_t>(at.file)] + ":" +
                                               std::to_string(at.line);
    const std::string theirs = l.rfind("??:", 0) == 0 ? "??" : l;
    EXPECT_EQ(ours, theirs) << "at 0x" << std::hex << addresses[i];
    with_line += at.file >= 0;
  }
  EXPECT_EQ(i, addresses.size());
  EXPECT_GT(with_line, addresses.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Images, LineTable, ::testing::ValuesIn(test_support::firmware_images()),
                         test_support::ImageTestName{});

TEST(SourcePrefix, MapsTheFirstMatchingFolder) {
  const std::vector<profile::SourcePrefix> prefixes = {{"/build/src/", "/home/me/src"},
                                                       {"/build", "/b"}};
  const struct {
    const char* path;
    const char* mapped;
  } cases[] = {
      {"/build/src/link/a.cpp", "/home/me/src/link/a.cpp"},
      {"/build/other/b.h", "/b/other/b.h"},
      {"/buildings/c.cpp", "/buildings/c.cpp"},  // only at a folder boundary
      {"/usr/include/d.h", "/usr/include/d.h"},
      {"/build", "/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(profile::map_source_path(c.path, prefixes), c.mapped) << c.path;
  // An empty NEW strips the folder, leaving relative paths, never absolute ones.
  const std::vector<profile::SourcePrefix> strip = {{"/build/", ""}, {"/", ""}};
  const struct {
    const char* path;
    const char* mapped;
  } stripped[] = {
      {"/build/src/a.cpp", "src/a.cpp"},
      {"/build", "."},
      {"/usr/include/d.h", "usr/include/d.h"},
  };
  for (const auto& c : stripped)
    EXPECT_EQ(profile::map_source_path(c.path, strip), c.mapped) << c.path;
}

TEST(SourcePrefix, ParsesOldEqualsNew) {
  EXPECT_EQ(profile::parse_source_prefix("/a=/b")->to, "/b");
  EXPECT_EQ(profile::parse_source_prefix("/a=")->from, "/a");  // strips the folder
  EXPECT_FALSE(profile::parse_source_prefix("/a"));
  EXPECT_FALSE(profile::parse_source_prefix("=/b"));
}

}  // namespace
