#pragma once
// Collects a running simulator's grayscale frames as the player shows them: screen colours through
// the display curve of the other views. Each frame goes to a temporary file as it latches (its
// number, time and colours, a few dozen bytes), so that memory stays flat however long the run;
// the page is assembled from the file at the end. The file is in the temporary folder ($TMPDIR, else
// /tmp), unnamed, and tried with a first write when the recorder is made.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "html/show_page.h"
#include "sim/simulator.h"

namespace html {

class ShowRecorder {
 public:
  // Subscribes to the simulator's frames; keep this object alive as long as the simulator runs.
  explicit ShowRecorder(sim::Simulator& simulator);
  ShowRecorder(const ShowRecorder&) = delete;
  ShowRecorder& operator=(const ShowRecorder&) = delete;

  // Why the frames cannot be kept, naming the temporary folder and the error; empty when they can.
  const std::string& problem() const { return problem_; }
  // A fault to mark on the page (injected into the run).
  void add_fault(ShowFault fault) { faults_.push_back(std::move(fault)); }
  // The frames so far, with the simulator's effects and its time now as the end of the run (read
  // back into memory: for a short run).
  Show show(const sim::Simulator& simulator, std::string title) const;
  // The page of the frames so far, written to `out` straight from the recording, so that no more
  // than a frame is in memory at once; returns the problem, empty on success (the stream's own
  // failures are its owner's to check).
  std::string write_page(const sim::Simulator& simulator, std::string title,
                         std::ostream& out) const;

 private:
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void open_spill();
  Show outline(const sim::Simulator& simulator, std::string title) const;
  void record(const sim::FrameRecord& frame);
  // Visits the recorded frames in order; false when they cannot all be read back.
  bool walk(const FrameVisitor& visit) const;

  const sim::BoardProfile& board_;
  std::unique_ptr<std::FILE, CloseFile> spill_;
  bool spill_failed_ = false;
  std::string folder_;   // where the file is
  std::string problem_;  // the first failure to keep a frame
  std::uint64_t frames_ = 0;
  std::vector<std::uint8_t> record_;  // one frame as the file holds it
  std::vector<ShowFault> faults_;
};

}  // namespace html
