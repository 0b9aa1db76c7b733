#pragma once
// boardsim diff REF NEW: two whole runs compared effect by effect (see diff/show_diff.h).

namespace boardsim {

// argv[0] is "diff". Exit status: 0 the runs are equal, 4 they differ, 2 a usage or input error or
// an output that could not be written, 3 an image that latches nothing and cannot end, 128 + N
// stopped by signal N.
int diff_command(int argc, char** argv);

}  // namespace boardsim
