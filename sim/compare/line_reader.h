#pragma once
// The lines of a text file, plain or gzip-compressed (told by the gzip magic at its start), read as
// a stream, once, so that a pipe or a FIFO works as well as a file, and in bounded memory: a line
// longer than kMaxLineBytes is an error as soon as it passes the limit, however much more follows.
#include <cstddef>
#include <memory>
#include <string>

namespace compare {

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

  // Reads `fd`, which has already given `start` (its first bytes, read to tell what it holds).
  LineReader(UniqueFd fd, std::string start);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line without its newline; false at the end of the stream (a last line without a
  // newline counts). Throws LineError.
  bool next(std::string& line);

 private:
  struct Inflater;
  // More bytes into buffer_ (after what is left of it); false at the end of the stream.
  bool fill();
  bool read_raw(std::string& out);

  UniqueFd fd_;
  std::string raw_;     // bytes read from the file and not yet decoded (gzip) or used (plain)
  std::string buffer_;  // decoded bytes not yet returned
  std::size_t used_ = 0;
  bool raw_end_ = false;
  std::unique_ptr<Inflater> inflater_;  // for a gzip stream
};

// Opens `path` for reading; LineError ("cannot be read: REASON", "is a directory") when it cannot
// be. A FIFO waits for its writer, as any reader of one does.
UniqueFd open_for_reading(const std::string& path);
// Up to `count` bytes from the start of `fd` (fewer only at its end). Throws LineError.
std::string read_start(int fd, std::size_t count);

}  // namespace compare
