#include "vcd/vcd_writer.h"

#include <bit>
#include <charconv>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace vcd {
namespace {

constexpr std::size_t kDrainAt = 1 << 16;  // bytes collected before they go to the stream
constexpr std::size_t kTimestampBytes = 24;  // '#', up to 20 digits, '\n'

// Identifiers from the printable characters '!' to '~', least significant digit first: one
// character for the first 94 wires, two for the next 8742.
std::string identifier(std::size_t index) {
  constexpr std::size_t kFirst = '!';
  constexpr std::size_t kDigits = '~' - '!' + 1;
  std::string id;
  do {
    id.push_back(static_cast<char>(kFirst + index % kDigits));
    index /= kDigits;
  } while (index != 0);
  return id;
}

// A token of the header: non-empty, printable ASCII, no white space.
bool is_token(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '!' || c > '~') return false;
  }
  return true;
}

}  // namespace

VcdWriter::VcdWriter(std::ostream& out, std::vector<std::string> wire_names,
                     const std::string& module_name)
    : out_(out),
      names_(std::move(wire_names)),
      written_(names_.size(), 0),
      current_(names_.size(), 0) {
  if (names_.empty()) throw std::invalid_argument("vcd: no wires");
  if (!is_token(module_name))
    throw std::invalid_argument("vcd: bad module name '" + module_name + "'");
  std::unordered_set<std::string> seen;
  for (const auto& name : names_) {
    if (!is_token(name)) throw std::invalid_argument("vcd: bad wire name '" + name + "'");
    if (!seen.insert(name).second)
      throw std::invalid_argument("vcd: duplicate wire name '" + name + "'");
  }
  ids_.reserve(names_.size());
  for (std::size_t i = 0; i < names_.size(); ++i) {
    ids_.push_back(identifier(i));
    values_.push_back('0' + ids_.back() + '\n');
    values_.push_back('1' + ids_.back() + '\n');
    largest_flush_ += values_.back().size();
  }
  largest_flush_ += kTimestampBytes;
  buffer_.resize(kDrainAt + largest_flush_);
  write_header(module_name);
}

VcdWriter::~VcdWriter() {
  if (finished_) return;
  try {
    flush_pending();
    drain();
    out_.flush();
  } catch (...) {
    // A destructor must not throw; the stream's own state reports the failure.
  }
}

void VcdWriter::write_header(const std::string& module_name) {
  out_ << "$date\n  not recorded\n$end\n"
       << "$version\n  boardsim vcd_writer\n$end\n"
       << "$timescale 1 ns $end\n"
       << "$scope module " << module_name << " $end\n";
  for (std::size_t i = 0; i < names_.size(); ++i) {
    out_ << "$var wire 1 " << ids_[i] << ' ' << names_[i] << " $end\n";
  }
  out_ << "$upscope $end\n$enddefinitions $end\n";
}

void VcdWriter::change(std::uint64_t time_ns, std::size_t wire, bool level) {
  if (finished_) throw std::logic_error("vcd: change after finish");
  if (wire >= names_.size()) throw std::out_of_range("vcd: no wire " + std::to_string(wire));
  if (time_ns < pending_time_) {
    throw std::invalid_argument("vcd: time went back from " + std::to_string(pending_time_) +
                                " to " + std::to_string(time_ns) + " ns");
  }
  if (time_ns > pending_time_) {
    flush_pending();
    pending_time_ = time_ns;
  }
  current_[wire] = level ? 1 : 0;
  if (wire < 64) touched_ |= std::uint64_t{1} << wire;
  else touched_beyond_ = true;
}

void VcdWriter::finish(std::uint64_t end_time_ns) {
  if (finished_) throw std::logic_error("vcd: finish called twice");
  if (end_time_ns < pending_time_) {
    throw std::invalid_argument("vcd: end time " + std::to_string(end_time_ns) +
                                " ns before the last change at " + std::to_string(pending_time_));
  }
  flush_pending();
  if (end_time_ns > last_timestamp_) write_timestamp(end_time_ns);
  finished_ = true;
  drain();
  out_.flush();
}

// Writes the changes made at pending_time_ that differ from the levels already in the file; the
// first call writes every wire at #0.
void VcdWriter::flush_pending() {
  make_room(largest_flush_);
  if (!initial_written_) {
    put("#0\n");
    for (std::size_t i = 0; i < names_.size(); ++i) write_value(i, current_[i]);
    written_ = current_;
    initial_written_ = true;
    return;
  }
  bool stamped = false;
  const auto write_if_changed = [&](std::size_t i) {
    if (current_[i] == written_[i]) return;
    if (!stamped) {
      write_timestamp(pending_time_);
      stamped = true;
    }
    write_value(i, current_[i]);
    written_[i] = current_[i];
  };
  // Only the wires set since the last flush can differ; in wire order.
  if (std::exchange(touched_beyond_, false)) {
    for (std::size_t i = 0; i < names_.size(); ++i) write_if_changed(i);
  } else {
    for (std::uint64_t wires = touched_; wires != 0; wires &= wires - 1)
      write_if_changed(static_cast<std::size_t>(std::countr_zero(wires)));
  }
  touched_ = 0;
}

void VcdWriter::write_value(std::size_t wire, bool level) { put(values_[2 * wire + (level ? 1 : 0)]); }

void VcdWriter::put(const std::string& text) {
  for (char c : text) buffer_[used_++] = c;
}

// Keeps the writes that follow inside the buffer: every caller asks for at most largest_flush_.
void VcdWriter::make_room(std::size_t bytes) {
  if (used_ + bytes > buffer_.size() || used_ >= kDrainAt) drain();
}

void VcdWriter::write_timestamp(std::uint64_t time_ns) {
  make_room(kTimestampBytes);
  char* line = buffer_.data() + used_;
  *line++ = '#';
  line = std::to_chars(line, line + kTimestampBytes - 2, time_ns).ptr;
  *line++ = '\n';
  used_ = static_cast<std::size_t>(line - buffer_.data());
  last_timestamp_ = time_ns;
}

void VcdWriter::drain() {
  out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
  used_ = 0;
}

}  // namespace vcd
