#pragma once
// Reads a frame log line by line, plain or gzip-compressed (zlib tells them apart).
#include <cstdint>
#include <optional>
#include <string>

#include "compare/frame_source.h"

struct gzFile_s;

namespace compare {

class FrameLog {
 public:
  explicit FrameLog(std::string path);  // throws InputError when the file cannot be opened
  ~FrameLog();
  FrameLog(const FrameLog&) = delete;
  FrameLog& operator=(const FrameLog&) = delete;

  // The next frame, or nothing at the end of the file. Throws InputError naming the line.
  std::optional<sim::FrameRecord> next();
  const std::string& path() const { return path_; }
  // The line of the frame last returned (0 before the first).
  std::uint64_t line() const { return line_; }
  [[noreturn]] void fail(std::uint64_t line, const std::string& what) const;

 private:
  // One line without its newline; false at the end of the file.
  bool read_line(std::string& out);

  std::string path_;
  gzFile_s* file_ = nullptr;
  std::uint64_t line_ = 0;
};

}  // namespace compare
