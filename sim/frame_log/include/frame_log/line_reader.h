#pragma once
// The lines of a text file, plain or gzip-compressed (told by the gzip magic at its start), read as
// a stream, once, so that a pipe or a FIFO works as well as a file, and in bounded memory: a line
// longer than kMaxLineBytes is an error as soon as it passes the limit, however much more follows.
// A stream that has nothing to read yet is waited for together with a stop descriptor, so that a
// stop signal ends the wait.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace frame_log {

// An open file descriptor, closed with its owner.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// What went wrong reading a line, without the file's name or the line's number.
struct LineError {
  std::string what;
};

class LineReader {
 public:
  // A frame line is under 1 KB; this leaves room for long effect names and stray whitespace.
  static constexpr std::size_t kMaxLineBytes = 256 * 1024;

  // Reads `fd` from where it stands. When it is not a regular file and has nothing to read, the
  // reader waits until it has or `stop_fd` (-1: none) is readable; in that case it stops for good:
  // start() and next() return what they would at the end, and stopped() is true.
  explicit LineReader(UniqueFd fd, int stop_fd = -1);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Up to the first `count` bytes of the stream, as read (fewer at its end or when stopped), to tell
  // what it holds; they are read again by next(). Only before the first next(). Throws LineError.
  std::string_view start(std::size_t count);
  // The next line without its newline; false at the end of the stream (a last line without a
  // newline counts) or when stopped. Throws LineError.
  bool next(std::string& line);
  bool stopped() const { return stopped_; }

 private:
  struct Inflater;
  // More bytes into buffer_ (after what is left of it); false at the end of the stream.
  bool fill();
  // More bytes appended to `out`; false at the end of the stream or when stopped.
  bool read_raw(std::string& out);
  // Waits until a stream has something to read; false when stopped first.
  bool await_data();
  // The gzip magic at the start makes the stream a gzip stream.
  void tell_format();

  UniqueFd fd_;
  int stop_fd_;
  bool waits_;          // not a regular file: a read may block
  std::string raw_;     // bytes read from the file and not yet decoded (gzip) or used (plain)
  std::string buffer_;  // decoded bytes not yet returned
  std::size_t used_ = 0;
  bool raw_end_ = false;
  bool stopped_ = false;
  bool format_told_ = false;
  std::unique_ptr<Inflater> inflater_;  // for a gzip stream
};

// Opens `path` for reading; LineError ("cannot be read: REASON", "is a directory") when it cannot
// be. A FIFO is opened at once, without its writer: its first read waits for it, as LineReader does.
UniqueFd open_for_reading(const std::string& path);

}  // namespace frame_log
