#pragma once
// The files a run can write, one row each: its option, how messages name it, the names it takes,
// whether it may go to standard output, what it records during the run and how it is written at
// the end. The options, the output set (RunOutputs) and the end of the run go over this table, so
// a new output is a row here plus its own library.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "edges/edge_formatter.h"
#include "edges/edge_recorder.h"
#include "output_file.h"
#include "profile/run_profiler.h"
#include "sim/simulator.h"

namespace boardsim {

class FaultRun;

// What the outputs of one run share: the simulator, the image, and the cycle profile that
// --coverage and --profile both read (taken once, by whichever asks first).
class RunContext {
 public:
  RunContext(sim::Simulator& simulator, std::string image_path,
             std::vector<std::string> source_prefixes, bool with_faults)
      : simulator_(simulator),
        image_path_(std::move(image_path)),
        source_prefixes_(std::move(source_prefixes)),
        with_faults_(with_faults) {}

  sim::Simulator& simulator() { return simulator_; }
  const std::string& image_path() const { return image_path_; }
  const std::vector<std::string>& source_prefixes() const { return source_prefixes_; }
  // --inject was given: the faults come once the recorders are subscribed (faults()).
  bool with_faults() const { return with_faults_; }
  FaultRun* faults() { return faults_; }
  // The faults' marker goes to the edge recorder's "fault" wire.
  void set_faults(FaultRun* faults);
  // Hooks the profiler to the clock on first use; throws std::runtime_error for an image without
  // a line table.
  profile::RunProfiler& profiler();
  // An output has taken the profile.
  bool profiled() const { return profiler_.has_value(); }

  // The link's edges, for every output that writes them: one edge recorder, on one thread, hands
  // them to each output's formatter. The wires: the board's link lines, and "fault" with --inject.
  const edges::Wires& edge_wires();
  // While the outputs subscribe: one more format of the edges, written on the recorder's thread.
  void add_edge_formatter(std::unique_ptr<edges::EdgeFormatter> formatter);
  // Once every output has subscribed, before the run: the recorder listens from now on (none
  // when no output added a formatter).
  void start_edges();
  // After the run: ends the recording at the simulator's time and returns it, in nanoseconds; a
  // later call gives the same time. Rethrows what a formatter threw.
  std::uint64_t finish_edges();

 private:
  sim::Simulator& simulator_;
  std::string image_path_;
  std::vector<std::string> source_prefixes_;
  bool with_faults_;
  FaultRun* faults_ = nullptr;
  std::optional<profile::RunProfiler> profiler_;
  std::optional<edges::Wires> edge_wires_;
  std::vector<std::unique_ptr<edges::EdgeFormatter>> edge_formatters_;
  std::unique_ptr<edges::EdgeRecorder> edges_;  // goes before the formatters it hands edges to
  std::optional<std::uint64_t> edges_end_ns_;
};

// One output's part of the run, from before its start to its end.
class OutputRecorder {
 public:
  virtual ~OutputRecorder() = default;
  // Before the run, once the --inject faults exist.
  virtual void attach_faults(FaultRun& /*faults*/) {}
  // A problem that ends the run at once ("OPTION PATH: REASON"); empty while there is none.
  virtual std::string problem() const { return {}; }
  // After the run: writes the output to its file; the one line of a problem, empty when written
  // (a failed write is the file's own to tell).
  virtual std::string finish(RunContext& run) = 0;
};

struct OutputRow {
  const char* option;  // "--vcd"
  const char* what;    // "the --vcd file", as messages name it
  const char* help;    // --help's text
  bool may_use_stdout;  // "-" names standard output (which the summary then leaves)
  // Checked as the command line is read: the problem with a name, empty when none; nullptr: any.
  std::string (*name_check)(const std::string& path);
  // Checked with the other outputs before the run ("PATH: REASON"); nullptr: none.
  std::string (*destination_error)(const std::string& path);
  // A second file written beside this one, and what messages call it: its name, empty when none
  // (nullptr: no such file).
  std::string (*companion)(const std::string& path);
  const char* companion_what;
  // Subscribes to the run, before it starts; `companion` is the file beside it if any.
  std::unique_ptr<OutputRecorder> (*subscribe)(RunContext& run, OutputFile& file,
                                               OutputFile* companion);
};

// Every output, in the order options are listed, names are checked and files are written.
std::span<const OutputRow> output_rows();

}  // namespace boardsim
