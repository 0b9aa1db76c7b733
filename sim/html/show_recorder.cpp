/*
 * Keeps a simulator's grayscale frames as fixed-size records in a temporary file and reads them
 * back for a page. The constructor opens the file before it subscribes record(), which appends;
 * walk() goes back to the start, replays the records and returns to the end, because reading and
 * writing share one file position. write_page() streams the page through walk(), while show()
 * gathers the frames in memory. The first failure sets spill_failed_, after which record() only
 * counts and walk() refuses.
 */
#include "html/show_recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "view/strip_view.h"

namespace html {
namespace {

// A frame in the file: its number, its time, then leds * 3 colour bytes.
constexpr std::size_t kHead = sizeof(std::uint64_t) + sizeof(double);

}  // namespace

ShowRecorder::ShowRecorder(sim::Simulator& simulator)
    : board_(simulator.board()), record_(kHead + 3 * static_cast<std::size_t>(board_.leds)) {
  open_spill();
  simulator.add_frame_listener([this](const sim::FrameRecord& frame) { record(frame); });
}

void ShowRecorder::open_spill() {
  const char* tmpdir = std::getenv("TMPDIR");
  folder_ = tmpdir && *tmpdir ? tmpdir : "/tmp";
  const auto failed = [this](int error) {
    problem_ = "the temporary folder " + folder_ + " cannot keep the frames: " + std::strerror(error);
    spill_failed_ = true;
  };
  // Unnamed where the file system allows it, else named and removed at once: nothing is left behind.
  int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors concern the folder itself, and a named file would meet them too, so only other
  // errors, such as a file system without O_TMPFILE, lead to the second try.
  if (fd < 0 && errno != EACCES && errno != EROFS && errno != ENOSPC && errno != ENOENT) {
    std::string name = folder_ + "/boardsim-frames-XXXXXX";
    fd = ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0) return failed(errno);
  // A folder with no room left fails the first write: one block now, so the run does not start.
  const std::vector<char> block(4096);
  ssize_t n;
  do {
    n = ::write(fd, block.data(), block.size());
  } while (n < 0 && errno == EINTR);
  // The trial write leaves the position at 4096 and truncating does not move it. Without the seek
  // the first record would follow a hole of zeros, which walk() would read as frames.
  if (n != static_cast<ssize_t>(block.size()) || ::ftruncate(fd, 0) != 0 ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    // A short write sets no errno, so it is reported as a full disk; errno is saved before close()
    // can change it.
    const int error = n >= 0 && n != static_cast<ssize_t>(block.size()) ? ENOSPC : errno;
    ::close(fd);
    return failed(error);
  }
  spill_.reset(::fdopen(fd, "w+b"));
  if (!spill_) {
    const int error = errno;
    ::close(fd);
    failed(error);
  }
}

void ShowRecorder::record(const sim::FrameRecord& frame) {
  if (frame.kind != chain::FrameKind::kGrayscale) return;  // dot correction shows no colour
  ++frames_;
  if (spill_failed_) return;
  std::memcpy(record_.data(), &frame.index, sizeof frame.index);
  std::memcpy(record_.data() + sizeof frame.index, &frame.time_s, sizeof frame.time_s);
  // Clamped before the cast, which would wrap: 70000 becomes 65535, not 4464.
  auto screen = [](int value) {
    return view::to_screen(static_cast<std::uint16_t>(std::clamp(value, 0, 0xffff)));
  };
  std::uint8_t* c = record_.data() + kHead;
  for (const sim::Rgb& led : board_.colours(frame.values)) {
    *c++ = screen(led.r);
    *c++ = screen(led.g);
    *c++ = screen(led.b);
  }
  // Writes are buffered, so a full disk may show only at a later frame or at the flush in walk().
  if (std::fwrite(record_.data(), record_.size(), 1, spill_.get()) != 1) {
    problem_ = "the temporary folder " + folder_ + " cannot keep the frames: " +
               std::strerror(errno);
    spill_failed_ = true;
  }
}

bool ShowRecorder::walk(const FrameVisitor& visit) const {
  std::FILE* f = spill_.get();
  // spill_failed_ is tested first, as the stream may be null then.
  if (spill_failed_ || std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  std::vector<std::uint8_t> r(record_.size());
  bool complete = true;
  for (std::uint64_t i = 0; i < frames_; ++i) {
    if (std::fread(r.data(), r.size(), 1, f) != 1) {
      complete = false;
      break;
    }
    std::uint64_t index = 0;
    double time_s = 0;
    std::memcpy(&index, r.data(), sizeof index);
    std::memcpy(&time_s, r.data() + sizeof index, sizeof time_s);
    // The colours point into a buffer that the next record overwrites, so a visitor has to copy
    // what it keeps.
    visit(index, time_s, r.data() + kHead);
  }
  // Frames that come later are appended.
  return std::fseek(f, 0, SEEK_END) == 0 && complete;
}

Show ShowRecorder::outline(const sim::Simulator& simulator, std::string title) const {
  Show show;
  show.title = std::move(title);
  show.board = std::string(board_.name);
  show.leds = board_.leds;
  for (const sim::EffectSegment& s : simulator.show().segments())
    show.effects.push_back({s.effect, s.start_s, s.end_s});
  show.faults = faults_;
  show.end_s = simulator.seconds();
  return show;
}

Show ShowRecorder::show(const sim::Simulator& simulator, std::string title) const {
  Show show = outline(simulator, std::move(title));
  walk([&show](std::uint64_t index, double time_s, const std::uint8_t* rgb) {
    show.indices.push_back(index);
    show.times_s.push_back(time_s);
    show.rgb.insert(show.rgb.end(), rgb, rgb + 3 * static_cast<std::size_t>(show.leds));
  });
  return show;
}

std::string ShowRecorder::write_page(const sim::Simulator& simulator, std::string title,
                                     std::ostream& out) const {
  const bool whole = stream_page(out, outline(simulator, std::move(title)),
                                 [this](const FrameVisitor& visit) { return walk(visit); });
  if (whole) return "";
  // problem_ is set by a failed open or write; if it is empty, the failure came from walk()
  // itself.
  return problem_.empty() ? "the frames kept in the temporary folder " + folder_ +
                                " could not be read back"
                          : problem_;
}

}  // namespace html
