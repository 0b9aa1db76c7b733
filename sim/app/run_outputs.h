#pragma once
// The files a run writes, checked and opened before it starts: no two of them one file, none of
// them an input, every name one that can take its kind of output. Each is an OutputFile: complete
// or left as it was. The outputs are the rows of output_rows(), in its order.
#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

namespace boardsim {

// A name for each row of output_rows(); an empty name: not asked for.
using OutputNames = std::vector<std::string>;
struct InputNames {
  std::string image, reference;
};

class RunOutputs {
 public:
  // Throws OutputError with the one line of the first problem.
  RunOutputs(const OutputNames& names, const InputNames& inputs);

  // Row `row`'s file, and the one beside it; nullptr when not asked for.
  OutputFile* file(std::size_t row) { return files_[row].get(); }
  OutputFile* companion(std::size_t row) { return companions_[row].get(); }
  // An output goes to standard output, so the summary does not.
  bool uses_stdout() const { return uses_stdout_; }

  // The first failed write so far, empty when none.
  std::string failure() const;
  // Closes every file (synchronised to the disk), then renames each into place and synchronises
  // the folders they are in; returns the first problem, empty when all were written (nothing is
  // renamed unless every file was written).
  std::string commit();

 private:
  // Every open file, in row order, each companion after its row's file.
  std::vector<OutputFile*> all() const;

  std::vector<std::unique_ptr<OutputFile>> files_, companions_;
  bool uses_stdout_ = false;
};

}  // namespace boardsim
