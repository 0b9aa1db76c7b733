#pragma once
// The diff as one self-contained web page (no request beyond itself, like the player): the two
// strips side by side on one scrubber over the aligned rows, a band along it that shows where the
// runs differ and how, and the table of effects, where a click goes to an effect's first
// difference.
#include <ostream>
#include <string>

#include "diff/diff_report.h"
#include "diff/show_diff.h"

namespace diff {

// Writes the page of `result` (from `diff.run()`) to `out` as it is made, reading the frames back
// from the diff's temporary files; returns the problem, empty on success (the stream's own failures
// are its owner's to check). `injected`: the faults put into NEW's run (diff --inject), marked
// along the band; nullptr: none.
std::string write_page(std::ostream& out, const ShowDiff& diff, const Result& result,
                       const Names& names, const std::string& title,
                       const InjectedFaults* injected = nullptr);

}  // namespace diff
