#pragma once
// The files a run writes, checked and opened before it starts: no two of them one file, none of
// them an input, every name one that can take its kind of output. Each is an OutputFile: complete
// or left as it was.
#include <memory>
#include <string>

#include "output_file.h"

namespace boardsim {

// An empty name: not asked for.
struct OutputNames {
  std::string frames, vcd, timeline, html, coverage, profile;
};
struct InputNames {
  std::string image, reference;
};

class RunOutputs {
 public:
  // Throws OutputError with the one line of the first problem.
  RunOutputs(const OutputNames& names, const InputNames& inputs);

  OutputFile* frames() { return frames_.get(); }
  OutputFile* vcd() { return vcd_.get(); }
  OutputFile* gtkw() { return gtkw_.get(); }  // beside a VCD that is a regular file
  OutputFile* timeline() { return timeline_.get(); }
  OutputFile* html() { return html_.get(); }
  OutputFile* coverage() { return coverage_.get(); }
  OutputFile* profile() { return profile_.get(); }
  // An output goes to standard output, so the summary does not.
  bool uses_stdout() const { return uses_stdout_; }

  // The first failed write so far, empty when none.
  std::string failure() const;
  // Closes every file (synchronised to the disk), then renames each into place and synchronises
  // the folders they are in; returns the first problem, empty when all were written (nothing is
  // renamed unless every file was written).
  std::string commit();

 private:
  std::unique_ptr<OutputFile> frames_, vcd_, gtkw_, timeline_, html_, coverage_, profile_;
  bool uses_stdout_ = false;
};

}  // namespace boardsim
