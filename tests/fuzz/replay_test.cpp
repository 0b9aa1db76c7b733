// Replays the kept fuzz inputs (the seed corpus and every input that once found a fault) through the
// fuzz entry point of one target, under the host build's sanitizers. A fault aborts the test
// binary; a property the entry point checks aborts it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// FUZZ_TARGET_ID names the target (the build defines it): its folder under corpus/ and regressions/.
#define FUZZ_STRING_(x) #x
#define FUZZ_STRING(x) FUZZ_STRING_(x)

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> kept_inputs() {
  std::vector<fs::path> inputs;
  for (const char* kind : {"corpus", "regressions"}) {
    const fs::path dir = fs::path(SOURCE_DIR) / "tests/fuzz" / kind / FUZZ_STRING(FUZZ_TARGET_ID);
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

std::string test_name(const testing::TestParamInfo<fs::path>& info) {
  return test_support::test_name(info.param.parent_path().parent_path().filename().string() + "_" +
                                 info.param.stem().string());
}

class Replay : public testing::TestWithParam<fs::path> {};

TEST_P(Replay, EntryPointAcceptsInput) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty()) << GetParam();
  EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(FUZZ_TARGET_ID, Replay, testing::ValuesIn(kept_inputs()), test_name);

TEST(FUZZ_TARGET_ID, SeedsAndRegressionsArePresent) {
  const auto inputs = kept_inputs();
  const auto from = [&](const char* kind) {
    return std::count_if(inputs.begin(), inputs.end(),
                         [&](const fs::path& p) { return p.parent_path().parent_path().filename() == kind; });
  };
  EXPECT_GT(from("corpus"), 0);
  EXPECT_GT(from("regressions"), 0);
}

}  // namespace
