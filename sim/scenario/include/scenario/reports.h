#pragma once
// The verdicts of a test run in the forms CI reads: JUnit XML (a suite per scenario file, a test
// case per scenario), TAP version 14, and GitHub Actions' error annotations. Each lists the
// scenarios in the order given, whatever order they ran in.
#include <ostream>
#include <string>
#include <vector>

#include "scenario/executor.h"

namespace scenario {

struct Result {
  std::string file;      // the scenario file, as given
  std::string scenario;  // its name
  Where where;           // of the scenario in its file
  Verdict verdict;
};

void write_junit(std::ostream& out, const std::vector<Result>& results);
// `version` 14, or 13 for harnesses that stop there: the lines written are the subset the two
// share (plans, test points, YAML diagnostics), so only the version line differs.
void write_tap(std::ostream& out, const std::vector<Result>& results, int version = 14);
// One "::error file=...,line=...::..." line per failed scenario.
void write_github_annotations(std::ostream& out, const std::vector<Result>& results);

}  // namespace scenario
