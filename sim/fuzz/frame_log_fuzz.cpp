// Fuzz entry point for the frame-log reader: any byte string, plain or gzip, read as a --compare
// reference is, gives frames that keep the reader's promises until it ends or is refused with one
// short line; nothing else may escape. Each frame also goes back through its JSON Lines spelling.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "frame_log/frame_json.h"
#include "frame_log/frame_log.h"
#include "fuzz_check.h"

namespace {

// The longest error line: the name, a line number, a fixed text and short excerpts.
constexpr std::size_t kMessageBound = 300;

void check_frame(const sim::FrameRecord& f) {
  FUZZ_CHECK(std::isfinite(f.time_s) && f.time_s >= 0);
  for (int v : f.values) FUZZ_CHECK(v >= 0 && v <= 0xFFFF);
  const std::string line = frame_log::frame_line(f);
  FUZZ_CHECK(!line.empty() && line.back() == '\n');
  const sim::FrameRecord again = frame_log::frame_from_json(nlohmann::json::parse(line));
  FUZZ_CHECK(again.index == f.index && again.cycle == f.cycle && again.kind == f.kind);
  FUZZ_CHECK(again.values == f.values && again.effect == f.effect);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A file in memory, read through its descriptor as boardsim reads a reference.
  frame_log::UniqueFd fd(memfd_create("frame_log", MFD_CLOEXEC));
  FUZZ_CHECK(fd.get() >= 0);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd.get(), data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(::lseek(fd.get(), 0, SEEK_SET) == 0);
  try {
    auto reader = std::make_unique<frame_log::LineReader>(std::move(fd));
    reader->start(4);  // as boardsim looks for an image's magic first
    frame_log::FrameLog log("log", std::move(reader));
    while (const std::optional<sim::FrameRecord> frame = log.next()) check_frame(*frame);
  } catch (const frame_log::InputError& error) {
    FUZZ_CHECK(error.message.rfind("log:", 0) == 0);
    FUZZ_CHECK(error.message.size() <= kMessageBound);
    FUZZ_CHECK(error.message.find('\n') == std::string::npos);
  }
  return 0;
}
