/*
 * Turns a simulator run into its output files through a table with one row per option. A row's
 * subscribe function builds a recorder before the run, and the recorder's finish() writes or
 * completes its file afterwards. The recorders share one RunContext, which creates the cycle
 * profiler, the wire list and the edge recorder once and hands the same objects to whoever asks.
 * The order of calls matters: subscribe the outputs, then start_edges(), then set_faults(), then
 * the run, then finish().
 */
#include "output_table.h"

#include <cmath>
#include <filesystem>

#include "fault_run.h"
#include "frame_log/frame_json.h"
#include "html/show_page.h"
#include "html/show_recorder.h"
#include "sim/image/name_text.h"
#include "timeline/frame_samples.h"
#include "timeline/timeline.h"
#include "trace/trace_recorder.h"
#include "vcd/gtkw_writer.h"
#include "vcd/vcd_formatter.h"

namespace boardsim {

// The first call builds the profiler and later ones share it, so --coverage and --profile read one
// profile.
profile::RunProfiler& RunContext::profiler() {
  if (!profiler_) profiler_.emplace(image_path_, simulator_);
  return *profiler_;
}

// Call after start_edges(): the marker is hooked up only when the edge recorder already exists.
// The lambda keeps a plain pointer to that recorder, so no marker may fire once edges_ is gone.
// The 0 picks "fault", the sole extra wire edge_wires() asks for.
void RunContext::set_faults(FaultRun* faults) {
  faults_ = faults;
  if (faults_ && edges_)
    faults_->session().injector().on_marker(
        [recorder = edges_.get()](std::uint64_t cycle, bool high) { recorder->mark(0, cycle, high); });
}

// Cached because VcdOutput takes its names from this list and start_edges() gives the same list to
// the recorder; the two must agree. The choice rests on with_faults_, since the outputs subscribe
// before faults_ is set.
const edges::Wires& RunContext::edge_wires() {
  if (!edge_wires_)
    edge_wires_.emplace(simulator_.board(),
                        with_faults_ ? std::vector<std::string>{"fault"} : std::vector<std::string>{});
  return *edge_wires_;
}

void RunContext::add_edge_formatter(std::unique_ptr<edges::EdgeFormatter> formatter) {
  edge_formatters_.push_back(std::move(formatter));
}

// Passes on plain pointers to the formatters, which edge_formatters_ goes on owning. The list is
// taken once, so a formatter added after the recorder exists would get no edges.
void RunContext::start_edges() {
  if (edges_ || edge_formatters_.empty()) return;
  std::vector<edges::EdgeFormatter*> formatters;
  for (const auto& f : edge_formatters_) formatters.push_back(f.get());
  edges_ = std::make_unique<edges::EdgeRecorder>(simulator_, edge_wires(), std::move(formatters));
}

// Requires the recorder that start_edges() makes. The end time is kept, so the recording is ended
// once however many outputs ask.
std::uint64_t RunContext::finish_edges() {
  if (!edges_end_ns_) edges_end_ns_ = edges_->finish();
  return *edges_end_ns_;
}

namespace {

// --frames-out: a line a latched frame, with the faults injected since the frame before.
class FramesOutput final : public OutputRecorder {
 public:
  FramesOutput(RunContext& run, OutputFile& file) {
    std::ostream& out = file.stream();
    // The listener holds this object and the stream, so both must outlive the last frame. faults_
    // is read anew for each frame, which lets attach_faults() come after the subscription.
    run.simulator().add_frame_listener([this, &out](const sim::FrameRecord& frame) {
      out << (faults_ ? frame_log::frame_line(frame, faults_->session().take_notes())
                      : frame_log::frame_line(frame));
    });
  }
  void attach_faults(FaultRun& faults) override { faults_ = &faults; }
  // The lines went out as the frames were latched, so nothing is left to write.
  std::string finish(RunContext&) override { return {}; }

 private:
  FaultRun* faults_ = nullptr;
};

// The link lines as a waveform viewer shows them: the clock, the data it shifts, then the strobes.
std::vector<std::string> viewer_order(const sim::BoardProfile& board) {
  std::vector<std::string> names;
  for (chain::Line l : {chain::Line::kShiftClock, chain::Line::kData, chain::Line::kLatch,
                        chain::Line::kBlank, chain::Line::kMode})
    if (board.lines[static_cast<std::size_t>(l)]) names.emplace_back(sim::line_name(l));
  return names;
}

// --vcd: the link lines as they change (and a fault wire with --inject), and beside a file the
// GTKWave save file that opens it at the first frames. The dump is a format of the run's edges,
// written on the edge recorder's thread.
class VcdOutput final : public OutputRecorder {
 public:
  VcdOutput(RunContext& run, OutputFile& file, OutputFile* save_file)
      : path_(file.path()), save_file_(save_file) {
    // The formatter writes to this stream while the recording lasts, so the file must stay open
    // until finish_edges() returns.
    run.add_edge_formatter(std::make_unique<vcd::VcdFormatter>(file.stream(), run.edge_wires().names));
    run.simulator().add_frame_listener([this](const sim::FrameRecord& f) {
      // Rounded to whole nanoseconds, not truncated: 0.0125 s gives 12500000. Without a frame of
      // index 1 the value stays empty.
      if (f.index == 1) second_latch_ns_ = static_cast<std::uint64_t>(std::llround(f.time_s * 1e9));
    });
  }
  std::string finish(RunContext& run) override {
    // Ending the recording comes first, as it yields the end time that the save file needs.
    const std::uint64_t end_ns = run.finish_edges();
    std::vector<std::string> shown = viewer_order(run.simulator().board());
    if (run.faults()) shown.emplace_back("fault");
    // Null when the dump goes to a stream, for which vcd_save_file() gives no name.
    if (save_file_)
      vcd::write_save_file(save_file_->stream(), {path_, "board", shown, end_ns, second_latch_ns_});
    return {};
  }

 private:
  std::string path_;
  OutputFile* save_file_;
  std::optional<std::uint64_t> second_latch_ns_;  // where the save file's window ends
};

// --timeline: the LED colours over simulated time, with the moments of injected faults.
class TimelineOutput final : public OutputRecorder {
 public:
  TimelineOutput(RunContext& run, OutputFile& file) : file_(file), samples_(run.simulator()) {}
  std::string finish(RunContext& run) override {
    const std::vector<double> faults =
        run.faults() ? run.faults()->session().moments() : std::vector<double>{};
    const timeline::Result picture = timeline::write_timeline(
        samples_.samples(), run.simulator().seconds(), file_.path(), file_.stream(), {}, faults);
    // The picture's error is returned only when drawing failed and the file holds no failure of
    // its own; a failed write is the file's to tell and would otherwise be reported twice.
    return picture.ok() || file_.failed() ? std::string{} : picture.error;
  }

 private:
  OutputFile& file_;
  timeline::FrameSamples samples_;
};

// --html: a page that plays the run, titled by the image's file name.
class HtmlOutput final : public OutputRecorder {
 public:
  HtmlOutput(RunContext& run, OutputFile& file) : file_(file), show_(run.simulator()) {}
  std::string problem() const override {
    return show_.problem().empty() ? std::string{} : "--html " + file_.path() + ": " + show_.problem();
  }
  std::string finish(RunContext& run) override {
    // A file name may hold bytes that are not UTF-8, hence valid_utf8(). Only the last path
    // component is used: roms/show.elf gives show.elf.
    const std::string title =
        sim::valid_utf8(std::filesystem::path(run.image_path()).filename().string());
    // The marks must be added before write_page(), or the page would lack them.
    if (run.faults())
      for (const auto& [name, at] : run.faults()->session().marks()) show_.add_fault({name, at});
    if (std::string e = show_.write_page(run.simulator(), title, file_.stream()); !e.empty())
      return "--html " + file_.path() + ": " + e;
    return {};
  }

 private:
  OutputFile& file_;
  html::ShowRecorder show_;
};

// --coverage and --profile: the run's cycle profile, as an lcov tracefile or a profile.
class ProfileOutput final : public OutputRecorder {
 public:
  ProfileOutput(RunContext& run, OutputFile& file, bool coverage) : file_(file), coverage_(coverage) {
    // Called for its effect: it hooks up the shared profiler before the run. Left to finish(), it
    // would miss the cycles already run.
    run.profiler();
  }
  std::string finish(RunContext& run) override {
    const std::vector<profile::SourcePrefix> prefixes =
        profile::parse_source_prefixes(run.source_prefixes());
    // The format lookup relies on profile_name_check() having refused a --profile name without a
    // known ending. Coverage needs no lookup, so its file may have any name.
    if (coverage_)
      run.profiler().write_coverage(file_.stream(), prefixes);
    else
      run.profiler().write_profile(file_.stream(), *profile::profile_format(file_.path()), prefixes,
                                   run.image_path());
    return {};
  }

 private:
  OutputFile& file_;
  bool coverage_;
};

// --trace: the run for timeline viewers (effects, frames and the link's bit work on simulated
// time), with the cycle profile's calls when the run takes one (--coverage, --profile).
class TraceOutput final : public OutputRecorder {
 public:
  TraceOutput(RunContext& run, OutputFile& file) : file_(file), trace_(run.simulator()) {}
  std::string finish(RunContext& run) override {
    const std::string title =
        sim::valid_utf8(std::filesystem::path(run.image_path()).filename().string());
    // profiled() is asked first, since profiler() would create a profile after the run. Asking
    // only now, when the outputs have subscribed, makes the order of --trace and --profile in the
    // table irrelevant.
    trace_.write(file_.stream(), title, run.profiled() ? &run.profiler().run() : nullptr);
    return {};
  }

 private:
  OutputFile& file_;
  trace::TraceRecorder trace_;
};

// For run.vcd the save file is run.gtkw; for run.gtkw both files would claim the same name.
std::string vcd_destination_error(const std::string& path) {
  // A VCD that is a stream (a pipe, a device) gets no save file beside it.
  if (!is_stream(path) && vcd::save_file_path(path).string() == path)
    return path + ": ends in .gtkw, the name of its GTKWave save file";
  return {};
}
std::string vcd_save_file(const std::string& path) {
  return is_stream(path) ? std::string{} : vcd::save_file_path(path).string();
}
std::string timeline_destination_error(const std::string& path) {
  return timeline::destination_error(path);
}
std::string html_destination_error(const std::string& path) { return html::destination_error(path); }
// Uses the same profile_format() that ProfileOutput later picks the format with, so check and
// writer agree.
std::string profile_name_check(const std::string& path) {
  return profile::profile_format(path) ? "" : path + ": ends in none of .callgrind, .folded, .svg";
}
// A .json file, or a stream (standard output, a pipe, a device) that keeps no name.
std::string trace_name_check(const std::string& path) {
  // The comparison is exact: run.json passes, run.JSON does not, and neither does a file named
  // just .json, to which std::filesystem gives no extension.
  return path == "-" || is_stream(path) || std::filesystem::path(path).extension() == ".json"
             ? ""
             : path + ": does not end in .json";
}

// Fields are positional, in OutputRow's order; name_check and destination_error have the same
// type, so swapping them would still compile. The subscribe lambdas capture nothing, as they must
// to become function pointers.
const OutputRow kRows[] = {
    {"--frames-out", "the --frames-out file",
     "write every latched frame as JSON Lines to FILE (-: standard output)", true, nullptr, nullptr,
     nullptr, nullptr,
     [](RunContext& run, OutputFile& file, OutputFile*) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<FramesOutput>(run, file);
     }},
    {"--vcd", "the --vcd file",
     "write a value change dump of the link lines to FILE, and beside it a GTKWave save file "
     "(FILE with the ending .gtkw; -: standard output, without one)",
     true, nullptr, vcd_destination_error, vcd_save_file, "the GTKWave save file of --vcd",
     [](RunContext& run, OutputFile& file, OutputFile* save) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<VcdOutput>(run, file, save);
     }},
    {"--timeline", "the --timeline picture",
     "draw the LED colours over simulated time into FILE (.png or .svg)", false, nullptr,
     timeline_destination_error, nullptr, nullptr,
     [](RunContext& run, OutputFile& file, OutputFile*) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<TimelineOutput>(run, file);
     }},
    {"--html", "the --html page", "write a web page that plays the run into FILE (.html)", false,
     nullptr, html_destination_error, nullptr, nullptr,
     [](RunContext& run, OutputFile& file, OutputFile*) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<HtmlOutput>(run, file);
     }},
    {"--coverage", "the --coverage file",
     "write the run's coverage as an lcov tracefile to FILE (.info)", true, nullptr, nullptr,
     nullptr, nullptr,
     [](RunContext& run, OutputFile& file, OutputFile*) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<ProfileOutput>(run, file, true);
     }},
    {"--profile", "the --profile file",
     "write the run's cycle profile to FILE: .callgrind, .folded (stacks) or .svg (flame graph)",
     false, profile_name_check, nullptr, nullptr, nullptr,
     [](RunContext& run, OutputFile& file, OutputFile*) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<ProfileOutput>(run, file, false);
     }},
    {"--trace", "the --trace file",
     "write the run as Chrome trace events to FILE (.json, or a pipe or device; -: standard "
     "output) for timeline viewers: effects, frames and the link's bit work on simulated time, "
     "with the cycle profile's calls when --coverage or --profile takes one",
     true, trace_name_check, nullptr, nullptr, nullptr,
     [](RunContext& run, OutputFile& file, OutputFile*) -> std::unique_ptr<OutputRecorder> {
       return std::make_unique<TraceOutput>(run, file);
     }},
};

}  // namespace

// The span refers to a static array, so callers may keep it.
std::span<const OutputRow> output_rows() { return kRows; }

}  // namespace boardsim
