// Fuzz entry point for the ELF loader: any byte string either loads as an image that keeps the
// loader's promises or is refused with ImageError; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "sim/image/elf_image.h"
#include "sim/machine/memory_map.h"

namespace {

void check_image(const sim::ElfImage& image) {
  namespace mm = sim::memory_map;
  FUZZ_CHECK(image.initial_sp() > mm::kSramBase && image.initial_sp() <= mm::kSramBase + mm::kSramSize);
  FUZZ_CHECK((image.reset_vector() & 1u) == 1u && mm::in_flash(image.reset_vector() & ~1u, 2));
  for (const auto& segment : image.segments())
    FUZZ_CHECK(mm::in_flash(segment.load_address, segment.bytes.size()) ||
               mm::in_sram(segment.load_address, segment.bytes.size()));
  for (const auto& symbol : image.symbols()) {
    FUZZ_CHECK(image.find(symbol.plain) != nullptr);
    if (!symbol.function) continue;
    FUZZ_CHECK((symbol.address & 1u) == 0u);
    // Some function must cover a function's own entry (overlapping symbols may pick another one).
    const sim::Symbol* covering = image.function_at(symbol.address);
    FUZZ_CHECK(covering != nullptr && covering->address <= symbol.address);
    FUZZ_CHECK(!image.describe(symbol.address).empty());
  }
  FUZZ_CHECK(!image.describe(image.reset_vector() & ~1u).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  try {
    check_image(sim::ElfImage::parse(std::move(bytes)));
  } catch (const sim::ImageError& error) {
    FUZZ_CHECK(error.what()[0] != '\0');
  }
  return 0;
}
