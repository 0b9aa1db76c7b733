/*
 * Cuts a byte stream into lines by way of two buffers. read_raw() fetches bytes from the
 * descriptor, fill() passes them on to buffer_ either as they are or inflated, and next() takes
 * lines from there. The first two bytes settle the format once, before anything is decoded. A stop
 * seen while waiting sets stopped_, and each level above then returns false without treating the
 * stream as broken.
 */
#include "frame_log/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "fd_wait/fd_wait.h"

namespace frame_log {
namespace {

// The size of one read and also of one step of inflated output.
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kGzipMagicBytes = 2;
constexpr unsigned char kGzipMagic[kGzipMagicBytes] = {0x1f, 0x8b};

[[noreturn]] void fail(const std::string& what) { throw LineError{what}; }

std::string cannot_read(int error) {
  return std::string("cannot be read: ") + std::strerror(error);
}

// The casts matter where char is signed: 0x8b would be negative there and never match.
bool gzip_magic(std::string_view bytes) {
  return bytes.size() >= kGzipMagicBytes && static_cast<unsigned char>(bytes[0]) == kGzipMagic[0] &&
         static_cast<unsigned char>(bytes[1]) == kGzipMagic[1];
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and keep its number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd open_for_reading(const std::string& path) {
  // Non-blocking, so that opening a FIFO does not wait for its writer where no stop can end it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  // From here on a throw closes the descriptor through its owner.
  if (fd.get() < 0) fail(cannot_read(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) fail(cannot_read(errno));
  // Opening a directory for reading succeeds, so it has to be told apart here.
  if (S_ISDIR(st.st_mode)) fail("is a directory");
  return fd;
}

// Owns zlib's state for the whole stream. It is not copyable, because two owners would free the
// same state.
struct LineReader::Inflater {
  Inflater() {
    // 15 + 16: a gzip wrapper around a deflate stream with the largest window.
    if (inflateInit2(&stream, 15 + 16) != Z_OK) fail("cannot be read: out of memory");
  }
  ~Inflater() { inflateEnd(&stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream stream{};
  bool member_ended = false;  // the last member's trailer has been read
};

LineReader::LineReader(UniqueFd fd, int stop_fd) : fd_(std::move(fd)), stop_fd_(stop_fd) {
  struct stat st {};
  // If fstat() fails, the descriptor is treated as one that may block. A regular file is never
  // waited for, so stop_fd does not affect it.
  waits_ = ::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode);
}

LineReader::~LineReader() = default;

// The bytes stay in raw_, where fill() finds them later. The view returned is valid only until
// raw_ next changes.
std::string_view LineReader::start(std::size_t count) {
  while (raw_.size() < count && read_raw(raw_)) {
  }
  return std::string_view(raw_).substr(0, count);
}

void LineReader::tell_format() {
  if (format_told_) return;
  if (gzip_magic(start(kGzipMagicBytes))) inflater_ = std::make_unique<Inflater>();
  format_told_ = true;
}

bool LineReader::await_data() {
  // A stream is read only once it has something (a FIFO opened before its writer would read as
  // ended), so the wait is all that blocks, and the stop descriptor ends it.
  if (!waits_) return true;
  const fd_wait::Woken woken = fd_wait::wait_readable(fd_.get(), stop_fd_);
  if (woken == fd_wait::Woken::kFailed) fail(cannot_read(errno));
  // The wait has no time limit, so only readable or stopped can remain here.
  stopped_ = woken == fd_wait::Woken::kStopped;
  return !stopped_;
}

bool LineReader::read_raw(std::string& out) {
  if (raw_end_ || stopped_) return false;
  char chunk[kChunkBytes];
  for (;;) {
    if (!await_data()) return false;
    const ssize_t n = ::read(fd_.get(), chunk, sizeof chunk);
    // A non-blocking descriptor may have nothing after all; it is then waited for again.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) fail(cannot_read(errno));
    if (n == 0) {
      raw_end_ = true;
      return false;
    }
    out.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

bool LineReader::fill() {
  buffer_.erase(0, used_);
  used_ = 0;
  tell_format();
  if (stopped_) return false;
  if (!inflater_) {
    // Bytes that start() read ahead go out before new ones, which keeps the stream in order.
    if (!raw_.empty()) {
      buffer_ += raw_;
      raw_.clear();
      return true;
    }
    return read_raw(buffer_);
  }
  z_stream& z = inflater_->stream;
  for (;;) {
    // The end of the file is proper only after a member's trailer; anywhere else the data was cut
    // off.
    if (raw_.empty() && !read_raw(raw_)) {
      if (inflater_->member_ended || stopped_) return false;
      fail("the gzip stream is truncated");
    }
    if (inflater_->member_ended) {
      // Another member may follow (gzip streams concatenate); anything else is not gzip.
      if (raw_.size() < kGzipMagicBytes && read_raw(raw_)) continue;
      // The read above also fails on a stop, which must not be reported as damage when a single
      // byte is left.
      if (stopped_) return false;
      if (!gzip_magic(raw_)) fail("the gzip stream is damaged (data after its end)");
      inflateReset(&z);
      inflater_->member_ended = false;
    }
    // Room for a full chunk is added, then cut back to what inflate() wrote. The pointers are set
    // on each turn because both strings may have moved.
    const std::size_t before = buffer_.size();
    buffer_.resize(before + kChunkBytes);
    z.next_in = reinterpret_cast<Bytef*>(raw_.data());
    z.avail_in = static_cast<uInt>(raw_.size());
    z.next_out = reinterpret_cast<Bytef*>(buffer_.data() + before);
    z.avail_out = static_cast<uInt>(kChunkBytes);
    const int status = inflate(&z, Z_NO_FLUSH);
    // Keeps the input not yet consumed: of 100 bytes with 30 left over, the first 70 go. After a
    // member's end, the rest may start the next one.
    raw_.erase(0, raw_.size() - z.avail_in);
    buffer_.resize(before + kChunkBytes - z.avail_out);
    if (status == Z_STREAM_END)
      inflater_->member_ended = true;
    else if (status == Z_MEM_ERROR)
      fail("cannot be read: out of memory");
    else if (status != Z_OK && status != Z_BUF_ERROR)
      fail(std::string("the gzip stream is damaged (") + (z.msg ? z.msg : "invalid data") + ")");
    // A gzip header alone yields no output, so the loop goes on until there is some.
    if (buffer_.size() > before) return true;
  }
}

bool LineReader::next(std::string& line) {
  line.clear();
  for (;;) {
    const std::string_view rest = std::string_view(buffer_).substr(used_);
    const std::size_t newline = rest.find('\n');
    const std::size_t take = newline == std::string_view::npos ? rest.size() : newline;
    // Tested before appending, so `line` never outgrows the limit: 262144 bytes pass, one more
    // fails. The newline is not counted.
    if (line.size() + take > kMaxLineBytes)
      fail("a line longer than " + std::to_string(kMaxLineBytes / 1024) +
           " KB (a frame takes under 1 KB)");
    line.append(rest.substr(0, take));
    used_ += take;
    if (newline != std::string_view::npos) {
      ++used_;
      return true;
    }
    // All of buffer_ has been used by now. At the end an unfinished last line is still returned,
    // but after a stop it is dropped, as it may be incomplete.
    if (!fill()) return !line.empty() && !stopped_;
  }
}

}  // namespace frame_log
