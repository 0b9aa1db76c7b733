#pragma once
// Reads a frame log line by line, plain or gzip-compressed, within stated bounds: a line of at most
// LineReader::kMaxLineBytes, of valid UTF-8 without NUL bytes, nested at most kMaxDepth deep.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frame_log/input_error.h"
#include "frame_log/line_reader.h"
#include "sim/run/run_records.h"

namespace frame_log {

class FrameLog {
 public:
  // Arrays and objects within each other: a frame needs two.
  static constexpr int kMaxDepth = 32;

  // Opens `path`; throws InputError when it cannot be read.
  explicit FrameLog(std::string path);
  // Reads `reader`, the already opened `path`.
  FrameLog(std::string path, std::unique_ptr<LineReader> reader);

  // The next frame, or nothing at the end of the file or once stopped. Throws InputError naming the
  // line.
  std::optional<sim::FrameRecord> next();
  const std::string& path() const { return path_; }
  // Reading was stopped (LineReader::stopped()): next() returned nothing before the end.
  bool stopped() const { return reader_->stopped(); }
  // The line of the frame last returned (0 before the first).
  std::uint64_t line() const { return line_; }
  [[noreturn]] void fail(std::uint64_t line, const std::string& what) const;

 private:
  std::string path_;
  std::unique_ptr<LineReader> reader_;
  std::uint64_t line_ = 0;
};

// What is wrong with `line` before it is parsed: a NUL byte, bytes that are not UTF-8, or
// nesting deeper than kMaxDepth; empty when nothing is.
std::string line_fault(std::string_view line);

}  // namespace frame_log
