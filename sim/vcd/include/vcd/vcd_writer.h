#pragma once
// Value change dump of 1-bit wires, in the subset that waveform viewers and sigrok's importer agree
// on: timescale 1 ns, one `$var wire 1` per name, every wire's value written explicitly at #0, and
// nothing that depends on the time of day, so identical input gives byte-identical output. Output
// is collected in a buffer and written to the stream in large pieces.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vcd {

class VcdWriter {
 public:
  // Writes the header at once. Names and the module name must be non-empty printable ASCII
  // without spaces, and the names distinct; otherwise throws std::invalid_argument.
  VcdWriter(std::ostream& out, std::vector<std::string> wire_names, const std::string& module_name);
  // Writes any changes still pending, without an end timestamp, if finish() was not called.
  ~VcdWriter();

  VcdWriter(const VcdWriter&) = delete;
  VcdWriter& operator=(const VcdWriter&) = delete;

  // Sets `wire` to `level` at `time_ns`. Every wire is 0 at time 0 unless a change at time 0 says
  // otherwise. Changes at one time are written under one timestamp, each wire at its last level
  // of that time (a pulse of zero width leaves no trace); a level equal to the one already
  // written is not repeated.
  // @pre time_ns is not less than the previous call's: std::invalid_argument otherwise.
  // @pre wire < number of names: std::out_of_range otherwise.
  // @pre finish() not yet called: std::logic_error otherwise.
  void change(std::uint64_t time_ns, std::size_t wire, bool level);

  // Writes the pending changes and a last timestamp `end_time_ns` (the length of the recording),
  // then flushes. @pre end_time_ns is not less than the last change's time; called once.
  void finish(std::uint64_t end_time_ns);

 private:
  void write_header(const std::string& module_name);
  void flush_pending();
  void write_timestamp(std::uint64_t time_ns);
  void write_value(std::size_t wire, bool level);
  void make_room(std::size_t bytes);
  void put(const std::string& text);
  void drain();

  std::ostream& out_;
  std::vector<char> buffer_;  // output not yet written to out_: the first used_ bytes
  std::size_t used_ = 0;
  std::size_t largest_flush_ = 0;  // bytes one flush_pending() can add
  std::vector<std::string> names_;
  std::vector<std::string> ids_;
  std::vector<std::string> values_;   // the line of wire i at level l: values_[2 * i + l]
  std::vector<std::uint8_t> written_;  // levels as the file has them
  std::vector<std::uint8_t> current_;  // levels including the changes at pending_time_
  std::uint64_t touched_ = 0;         // bit i: wire i (< 64) was set since the last flush
  bool touched_beyond_ = false;       // a wire from 64 on was
  std::uint64_t pending_time_ = 0;    // time of the changes not yet written
  std::uint64_t last_timestamp_ = 0;  // the last `#t` in the file
  bool initial_written_ = false;
  bool finished_ = false;
};

}  // namespace vcd
