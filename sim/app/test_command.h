#pragma once
// `boardsim test [options] SCENARIO...`: runs scenario files and reports their verdicts.
namespace boardsim {

// `argv[0]` is "test". Exit status: 0 every scenario passed, 1 one failed, 2 an input or output
// error (nothing runs when a scenario file is bad), 128 + N stopped by signal N.
int test_command(int argc, char** argv);

}  // namespace boardsim
