#pragma once
// A diff's result for people and for scripts: a text report with one line per effect, in the style
// of a diffstat, and the same as JSON (the fields are listed in the README, "What did a change do
// to the show?").
#include <ostream>
#include <string>

#include "diff/injected_faults.h"
#include "diff/show_diff.h"

namespace diff {

// How the two sides are named in the outputs.
struct Names {
  std::string reference;
  std::string changed;
};

void print_report(std::ostream& out, const Result& result, const sim::BoardProfile& board,
                  const Names& names, const Options& options);

// `injected`: the faults put into NEW's run (diff --inject), a "faults" field; nullptr: none.
void write_json(std::ostream& out, const Result& result, const sim::BoardProfile& board,
                const Names& names, const Options& options, const InjectedFaults* injected = nullptr);

// The detail of one effect's line, without its name and frame count: "LED 1 green 1130 -> 1131
// in 1 frame, first at frame 4421", "" for an equal effect.
std::string effect_detail(const EffectDiff& effect, const sim::BoardProfile& board);

}  // namespace diff
