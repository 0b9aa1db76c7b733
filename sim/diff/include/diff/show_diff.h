#pragma once
// Two whole runs compared in the show's terms: each side is cut into effects (a run of frames sent
// by one effect), the effects of the two sides are lined up by name and order, and the frames of
// each pair of effects are lined up by their values, so that one frame inserted or removed is told
// as that and not as "everything after it differs". Each effect then gets one verdict, and the runs
// one overall.
//
// Use (the sources from diff::open_sides(), diff/sides.h, or any compare::FrameSource):
//   diff::ShowDiff d(board, options);
//   const diff::Result result = d.run(*sides.reference, *sides.changed, stop_requested);
//   diff::print_report(std::cout, result, board, names, options);    // diff/diff_report.h
//   diff::write_json(file, result, board, names, options);
//   diff::write_page(page, d, result, names, title);                  // diff/diff_page.h
//   result.equal()                                                    // the overall verdict
//
// Both sides are read as streams, a frame from each in turn, so that two images (LockstepSource)
// run side by side on two threads. Frames are kept in temporary files, not in memory; what stays
// in memory is one line per effect, and one pair of effects' frames while they are lined up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/difference.h"
#include "compare/frame_source.h"
#include "sim/board/board_profile.h"

namespace diff {

struct Options {
  compare::CompareOptions compare;          // timing: also the latch cycles, within tolerance
  std::optional<std::uint64_t> frames;      // read at most this many frames of each side
  std::optional<double> seconds;            // read the frames latched up to this simulated time
};

// One effect as it played on one side: frames `first` to `first + count - 1` of that side, in the
// order read (counting from 0, both kinds), numbered `first_index` on in the run's own numbering.
struct Occurrence {
  std::string effect;
  std::size_t position = 0;       // among the side's effects, from 0
  std::uint64_t first = 0;
  std::uint64_t count = 0;
  std::uint64_t first_index = 0;  // the run's (or log's) index of the first frame
  std::uint64_t base_cycle = 0;   // the latch before the first frame (0 for the run's first)
  double base_s = 0;
  double start_s = 0;             // the first and the last frame's latch
  double end_s = 0;
};

enum class Verdict {
  kEqual,    // every frame equal (and, with timing, every latch within tolerance of its place)
  kTiming,   // the same frames, some latched elsewhere relative to the effect's start
  kValues,   // as many frames in the same order, some of other values
  kFrames,   // frames inserted or removed (values may differ too)
  kMoved,    // the effect plays in another place of the order
  kMissing,  // only in the reference
  kNew,      // only in the changed run
};
std::string_view verdict_name(Verdict verdict);  // "equal", "timing", "values", ...

// Drift of a latch: how much later (negative: earlier) the changed run latched a frame than the
// reference did, each measured from the latch before its effect began (so a pause changed in one
// effect moves that effect's latches only). Measured on every frame both sides have, of other
// values too; an effect whose values differ keeps that verdict.
struct Drift {
  std::uint64_t frames = 0;          // frames beyond the tolerance
  std::int64_t largest_cycles = 0;   // the drift largest in size, signed
  double largest_s = 0;
  std::uint64_t largest_at = 0;      // the changed run's index of that frame
  std::int64_t typical_cycles = 0;   // the median drift of the frames beyond the tolerance
  std::uint64_t first_at = 0;        // the changed run's index of the first of them
};

// One channel that differs in some frames: how many, and its largest change.
struct ChannelChange {
  std::size_t channel = 0;
  std::uint64_t frames = 0;
  int reference = 0;  // the values of its largest change
  int changed = 0;
  std::uint64_t at = 0;  // the changed run's index of that frame
};

struct Values {
  std::uint64_t frames = 0;                  // paired frames of other values (or kinds)
  std::vector<ChannelChange> channels;       // in channel order
  std::uint64_t first_reference = 0;         // the first such pair, by each side's index
  std::uint64_t first_changed = 0;
};

struct Edits {
  std::uint64_t inserted = 0;                // frames only the changed run has
  std::uint64_t removed = 0;                 // frames only the reference has
  std::uint64_t first_inserted = 0;          // the changed run's index of the first
  std::uint64_t first_removed = 0;           // the reference's index of the first
};

struct EffectDiff {
  std::string name;
  Verdict verdict = Verdict::kEqual;
  std::optional<Occurrence> reference;  // absent for kNew
  std::optional<Occurrence> changed;    // absent for kMissing
  Edits edits;                          // set for every verdict where both sides have the effect
  Values values;
  Drift drift;
  // The aligned row (the page's position) of the effect's first difference, or of its start when
  // it has none.
  std::uint64_t row = 0;
};

struct SideSummary {
  std::uint64_t frames = 0;
  std::string end;    // why it ended, with where ("FILE:LINE: the reference ends here", ...)
  bool cut = false;   // stopped by Options::frames or Options::seconds, not at its own end
  // Frames after the last frame both sides have, where the other side was cut at the time limit:
  // they may be the other side's next frames just beyond it, so they are not compared.
  std::uint64_t not_compared = 0;
};

struct Result {
  std::vector<EffectDiff> effects;  // in the changed run's order; a missing one where it was
  SideSummary reference, changed;
  std::uint64_t rows = 0;           // aligned rows in all (frames of either side, paired)
  bool stopped = false;             // a stop request ended the reading: the runs are not compared
  bool equal() const;               // every effect equal, and neither side stopped
};

// One row of the alignment, as the page shows it: a frame of each side (or of one).
struct Row {
  static constexpr std::uint64_t kNone = UINT64_MAX;
  std::uint64_t reference = kNone;  // frame ordinals on each side, in the order read
  std::uint64_t changed = kNone;
  Verdict verdict = Verdict::kEqual;  // kEqual, kTiming, kValues, kFrames (one side only), or the
                                      // effect's own kMoved, kMissing, kNew
  std::uint32_t effect = 0;           // in Result::effects
  std::uint32_t changed_leds = 0;     // paired frames of other values: bit n set when LED n differs
};

class ShowDiff {
 public:
  ShowDiff(const sim::BoardProfile& board, Options options);
  ~ShowDiff();
  ShowDiff(const ShowDiff&) = delete;
  ShowDiff& operator=(const ShowDiff&) = delete;

  // Reads both sides to their ends (or the limits) and compares them. `stop_requested` is polled
  // between frames and by sources that run. Throws compare::InputError (a frame of another channel
  // count, a bad log line, a temporary file that failed) and compare::ReferenceStalled.
  Result run(compare::FrameSource& reference, compare::FrameSource& changed,
             const std::function<bool()>& stop_requested = {});

  // After run(): the aligned rows in order, and frame `ordinal` of one side (kind, values, index,
  // cycle, time; the effect left empty). False when the temporary files could not be read back.
  bool rows(const std::function<void(const Row&)>& visit) const;
  bool frame(bool reference_side, std::uint64_t ordinal, sim::FrameRecord& out) const;
  // Every frame of one side in order, as frame() gives them.
  bool frames(bool reference_side, const std::function<void(const sim::FrameRecord&)>& visit) const;
  const sim::BoardProfile& board() const { return board_; }

 private:
  class Side;
  // `trim_reference`, `trim_changed`: the frames of that side after the pair's last paired frame
  // are not compared.
  void compare_pair(Result& result, std::size_t effect, const Occurrence& a, const Occurrence& b,
                    Verdict moved_or_not, bool trim_reference = false, bool trim_changed = false);
  void one_side_only(Result& result, std::size_t effect, const Occurrence& o, bool reference);
  void add_row(const Row& row);

  const sim::BoardProfile& board_;
  Options options_;
  std::unique_ptr<Side> reference_, changed_;
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, CloseFile> rows_;
  std::uint64_t row_count_ = 0;
  bool rows_failed_ = false;
};

}  // namespace diff
