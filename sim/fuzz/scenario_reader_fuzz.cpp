// Fuzz entry point for the scenario reader: any byte string, read as a scenario file (with
// "@IMAGE@" standing for the trio-effects image), is a file of scenarios with steps, every step in
// the file, or is refused with one line that names the file; nothing else may escape.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "scenario/reader.h"

namespace {

// The longest refusal: the file's place, a fixed text, short quotes, and the image's effect names.
constexpr std::size_t kMessageBound = 4096;

std::string with_image(std::string text) {
  const std::string image = FUZZ_IMAGE;
  for (std::size_t at = 0; (at = text.find("@IMAGE@", at)) != std::string::npos; at += image.size())
    text.replace(at, 7, image);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      with_image(std::string(reinterpret_cast<const char*>(data), size));
  const int fd = memfd_create("scenario", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  try {
    const scenario::LoadedFile loaded = scenario::read_scenario_file(path);
    FUZZ_CHECK(loaded.image != nullptr);
    FUZZ_CHECK(!loaded.file.scenarios.empty());
    for (const scenario::Scenario& s : loaded.file.scenarios) {
      FUZZ_CHECK(!s.name.empty() && s.name.find('\n') == std::string::npos);
      FUZZ_CHECK(!s.steps.empty());
      for (const scenario::Step& step : s.steps) FUZZ_CHECK(step.where.line >= 1 && step.where.column >= 1);
    }
  } catch (const scenario::InputError& error) {
    FUZZ_CHECK(error.message.rfind(path + ":", 0) == 0);
    FUZZ_CHECK(error.message.size() <= kMessageBound);
    FUZZ_CHECK(error.message.find('\n') == std::string::npos);
  }
  ::close(fd);
  return 0;
}
