/*
 * Compares two frame sources, effect by effect and then frame by frame, into a Result and a
 * temporary file of rows. ShowDiff::run first pulls both sides to their end, then aligns their
 * effects by name, picks out the moved ones and passes the effects to compare_pair or
 * one_side_only. Those write rows through add_row, and row_count_ doubles as the number of the
 * next row, which is how an effect notes where its rows are. A row holds ordinals instead of
 * frames, so a reader of the rows fetches the frames themselves from the sides' own files.
 */
#include "diff/show_diff.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "compare/log_source.h"
#include "diff/alignment.h"
#include "side.h"

namespace diff {

std::string_view verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::kEqual: return "equal";
    case Verdict::kTiming: return "timing";
    case Verdict::kValues: return "values";
    case Verdict::kFrames: return "frames";
    case Verdict::kMoved: return "moved";
    case Verdict::kMissing: return "missing";
    case Verdict::kNew: return "new";
  }
  return "?";
}

// Two runs without any effect are equal, since all_of holds for an empty list. A stopped run has
// no effects either, so it must be ruled out first. Frames counted as not compared have no say
// here.
bool Result::equal() const {
  if (stopped) return false;
  return std::all_of(effects.begin(), effects.end(),
                     [](const EffectDiff& e) { return e.verdict == Verdict::kEqual; });
}

// The sides are given options_ and not the parameter, because a Side keeps a reference and the
// parameter is gone once the constructor returns. Without a temporary file for the rows the
// comparison still works; only rows() then fails.
ShowDiff::ShowDiff(const sim::BoardProfile& board, Options options)
    : board_(board),
      options_(options),
      reference_(std::make_unique<Side>(compare::channel_count(board), options_)),
      changed_(std::make_unique<Side>(compare::channel_count(board), options_)),
      rows_(std::tmpfile()),
      rows_failed_(!rows_) {}

// Defaulted here, where side.h makes Side a complete type, as the unique_ptrs need to delete one.
ShowDiff::~ShowDiff() = default;

// Counts the row even when it cannot be written, so that the row numbers in the effects and the
// total stay right. One failed write ends the writing for good, as later rows would land at the
// wrong place.
void ShowDiff::add_row(const Row& row) {
  ++row_count_;
  if (rows_failed_) return;
  if (std::fwrite(&row, sizeof row, 1, rows_.get()) != 1) rows_failed_ = true;
}

// Visits the rows in the order they were added. On false, visit may already have been called for
// the rows before the one that failed.
bool ShowDiff::rows(const std::function<void(const Row&)>& visit) const {
  std::FILE* f = rows_.get();
  if (rows_failed_ || std::fflush(f) != 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  for (std::uint64_t i = 0; i < row_count_; ++i) {
    Row row;
    if (std::fread(&row, sizeof row, 1, f) != 1) return false;
    visit(row);
  }
  return true;
}

// The ordinal is the frame's place in the side's file, counted from 0, which can differ from the
// index the frame carries.
bool ShowDiff::frame(bool reference_side, std::uint64_t ordinal, sim::FrameRecord& out) const {
  std::vector<sim::FrameRecord> one;
  if (!(reference_side ? *reference_ : *changed_).read(ordinal, 1, one) || one.empty())
    return false;
  out = std::move(one.front());
  return true;
}

bool ShowDiff::frames(bool reference_side,
                      const std::function<void(const sim::FrameRecord&)>& visit) const {
  // Reading in chunks bounds the memory for a long run: 2500 frames come as 1024, 1024 and 452.
  constexpr std::uint64_t kChunk = 1024;
  const Side& side = reference_side ? *reference_ : *changed_;
  std::vector<sim::FrameRecord> chunk;
  for (std::uint64_t first = 0; first < side.summary().frames; first += kChunk) {
    const std::uint64_t count = std::min(kChunk, side.summary().frames - first);
    if (!side.read(first, count, chunk) || chunk.size() != count) return false;
    for (const sim::FrameRecord& f : chunk) visit(f);
  }
  return true;
}

namespace {

// Cycle and time are left out, so that frames which differ only in timing still pair up and can be
// judged as drift.
bool same_frame(const sim::FrameRecord& a, const sim::FrameRecord& b) {
  return a.kind == b.kind && a.values == b.values;
}

// Subtracts the smaller from the larger, as an unsigned difference would wrap: 5 against 8 gives
// -3.
std::int64_t signed_distance(std::uint64_t later, std::uint64_t earlier) {
  return later >= earlier ? static_cast<std::int64_t>(later - earlier)
                          : -static_cast<std::int64_t>(earlier - later);
}

// Adding 1 before the negation keeps the lowest 64-bit value from overflowing: it becomes 2^63 -
// 1, and the last + 1 is done unsigned.
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}

}  // namespace

// Aligns the frames of two occurrences of one effect, writes a row for each step that is compared,
// and sums the differences up in result.effects[effect], which the caller has already added. The
// trim flags say that this side's frames after the last pair may be left out, because the other
// side was cut by time.
void ShowDiff::compare_pair(Result& result, std::size_t effect, const Occurrence& a,
                            const Occurrence& b, Verdict moved_or_not, bool trim_reference,
                            bool trim_changed) {
  EffectDiff& e = result.effects[effect];
  e.row = row_count_;  // a moved effect, or one without a difference, from its start
  std::vector<sim::FrameRecord> fa, fb;
  if (!reference_->read(a.first, a.count, fa) || !changed_->read(b.first, b.count, fb))
    throw compare::InputError{"diff: the frames' temporary file could not be read back"};
  const std::vector<Step> steps = align(fa.size(), fb.size(), [&](std::size_t i, std::size_t j) {
    return same_frame(fa[i], fb[j]);
  });
  std::map<std::size_t, ChannelChange> channels;
  std::vector<std::int64_t> drifts;
  bool first_difference = false;
  // steps.size() stands for "no pair at all"; every step then counts as trailing. With pairs at
  // steps 0 to 2 and lone frames at 3 and 4, only 3 and 4 do.
  std::size_t last_paired = steps.size();
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (steps[k].a != Step::kNone && steps[k].b != Step::kNone) last_paired = k;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const Step& s = steps[k];
    const bool trailing = last_paired == steps.size() || k > last_paired;
    if (trailing && s.b == Step::kNone && trim_reference) {
      // A trimmed frame is counted but gets no row, so the ordinals in the rows can end before the
      // effect does.
      ++result.reference.not_compared;
      continue;
    }
    if (trailing && s.a == Step::kNone && trim_changed) {
      ++result.changed.not_compared;
      continue;
    }
    Row row{Row::kNone, Row::kNone, Verdict::kEqual, static_cast<std::uint32_t>(effect)};
    if (s.a != Step::kNone) row.reference = a.first + s.a;
    if (s.b != Step::kNone) row.changed = b.first + s.b;
    if (s.b == Step::kNone) {
      if (e.edits.removed++ == 0) e.edits.first_removed = fa[s.a].index;
      row.verdict = Verdict::kFrames;
    } else if (s.a == Step::kNone) {
      if (e.edits.inserted++ == 0) e.edits.first_inserted = fb[s.b].index;
      row.verdict = Verdict::kFrames;
    } else {
      const sim::FrameRecord& r = fa[s.a];
      const sim::FrameRecord& c = fb[s.b];
      if (!s.equal) {
        if (e.values.frames++ == 0) {
          e.values.first_reference = r.index;
          e.values.first_changed = c.index;
        }
        // Both frames have the same number of values, since Side::pull refuses any other count.
        for (std::size_t ch = 0; ch < r.values.size(); ++ch) {
          if (r.values[ch] == c.values[ch]) continue;
          ChannelChange& cc = channels[ch];
          const int size = std::abs(c.values[ch] - r.values[ch]);
          // Keeps the largest change of a channel and, among equals, the earliest. The count goes
          // up within the condition, so cc.frames below is already the new one: 10 to 14, then 10
          // to 1, leaves 10 to 1 with 2 frames.
          if (cc.frames++ == 0 || size > std::abs(cc.changed - cc.reference))
            cc = {ch, cc.frames, r.values[ch], c.values[ch], c.index};
        }
        row.verdict = Verdict::kValues;
        const std::vector<sim::Rgb> was = board_.colours(r.values), now = board_.colours(c.values);
        // changed_leds has 32 bits, one per LED, hence the bound; changes of LEDs 0 and 3 give 9.
        for (std::size_t led = 0; led < was.size() && led < now.size() && led < 32; ++led)
          if (was[led].r != now[led].r || was[led].g != now[led].g || was[led].b != now[led].b)
            row.changed_leds |= std::uint32_t{1} << led;
      }
      if (options_.compare.timing) {
        // Both cycles are taken from the last frame before the effect, so a delay in an earlier
        // effect is not counted again here. With 1500 - 1000 in the changed run and 2300 - 1820 in
        // the reference the drift is 500 - 480 = 20, positive for later; a tolerance of 20 still
        // allows it.
        const std::int64_t drift = signed_distance(c.cycle - b.base_cycle, r.cycle - a.base_cycle);
        if (magnitude(drift) > options_.compare.tolerance) {
          if (e.drift.frames++ == 0) e.drift.first_at = c.index;
          if (magnitude(drift) > magnitude(e.drift.largest_cycles)) {
            e.drift.largest_cycles = drift;
            e.drift.largest_s = (c.time_s - b.base_s) - (r.time_s - a.base_s);
            e.drift.largest_at = c.index;
          }
          drifts.push_back(drift);
          // A frame whose values differ keeps that verdict, though its drift is counted above.
          if (s.equal) row.verdict = Verdict::kTiming;
        }
      }
    }
    // Moves the effect's row from its start to its first differing row. A moved effect keeps its
    // start, as all its rows are marked as moved.
    if (row.verdict != Verdict::kEqual && !first_difference && moved_or_not != Verdict::kMoved) {
      first_difference = true;
      e.row = row_count_;
    }
    if (moved_or_not == Verdict::kMoved) row.verdict = Verdict::kMoved;
    add_row(row);
  }
  for (auto& [channel, change] : channels) e.values.channels.push_back(change);
  if (!drifts.empty()) {
    // The median without a full sort; of an even number it is the upper middle one, so 3, 5, 9 and
    // 40 give 9.
    std::nth_element(drifts.begin(), drifts.begin() + static_cast<std::ptrdiff_t>(drifts.size() / 2),
                     drifts.end());
    e.drift.typical_cycles = drifts[drifts.size() / 2];
  }
  // The verdict is the first that applies, from the gravest down; the counts of the lesser
  // differences stay in the effect beside it.
  if (moved_or_not == Verdict::kMoved)
    e.verdict = Verdict::kMoved;
  else if (e.edits.inserted || e.edits.removed)
    e.verdict = Verdict::kFrames;
  else if (e.values.frames)
    e.verdict = Verdict::kValues;
  else if (e.drift.frames)
    e.verdict = Verdict::kTiming;
}

// Needs no frames from the file: the ordinals follow from the occurrence's first frame and its
// count.
void ShowDiff::one_side_only(Result& result, std::size_t effect, const Occurrence& o,
                             bool reference) {
  result.effects[effect].row = row_count_;
  for (std::uint64_t k = 0; k < o.count; ++k) {
    Row row{Row::kNone, Row::kNone, reference ? Verdict::kMissing : Verdict::kNew,
            static_cast<std::uint32_t>(effect)};
    (reference ? row.reference : row.changed) = o.first + k;
    add_row(row);
  }
}

Result ShowDiff::run(compare::FrameSource& reference, compare::FrameSource& changed,
                     const std::function<bool()>& stop_requested) {
  // A frame from each in turn: two runs go on side by side, each a few frames ahead.
  while (!reference_->ended() || !changed_->ended()) {
    // An ended side returns at once from pull, so the longer run simply goes on alone.
    reference_->pull(reference, stop_requested);
    changed_->pull(changed, stop_requested);
  }
  Result result;
  // Copies, to which the counts of frames not compared are added later.
  result.reference = reference_->summary();
  result.changed = changed_->summary();
  if (reference_->stopped() || changed_->stopped()) {
    result.stopped = true;
    return result;
  }

  // The effects lined up by name; of those left over, a name on both sides has moved.
  const std::vector<Occurrence>& ra = reference_->effects();
  const std::vector<Occurrence>& cb = changed_->effects();
  const std::vector<Step> order = align(
      ra.size(), cb.size(), [&](std::size_t i, std::size_t j) { return ra[i].effect == cb[j].effect; });
  std::vector<std::size_t> moved_from(cb.size(), Step::kNone);  // changed effect -> reference
  std::vector<bool> reference_moved(ra.size(), false);
  // With a time limit, what one side has after the last effect both have, where the other side was
  // cut at the limit, is not compared: it may be the other side's next frames beyond the limit.
  std::size_t last_pair = order.size();
  for (std::size_t k = 0; k < order.size(); ++k)
    if (order[k].equal) last_pair = k;
  const auto trailing = [&](std::size_t k) { return last_pair == order.size() || k > last_pair; };
  // Crossed on purpose: the reference's tail is left out when the changed side was cut, and the
  // other way round.
  const bool trim_a = changed_->time_cut(), trim_b = reference_->time_cut();
  const auto left_a = [&](std::size_t k) {
    return order[k].a != Step::kNone && trim_a && trailing(k);
  };
  const auto left_b = [&](std::size_t k) {
    return order[k].b != Step::kNone && trim_b && trailing(k);
  };
  // Unmatched effects of each side, in order.
  std::vector<std::size_t> lone_a, lone_b;
  // Effects to be left out stay off these lists, or one beyond the limit could be taken for a
  // moved one.
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Step& s = order[k];
    if (s.equal) continue;
    if (s.a != Step::kNone && !left_a(k)) lone_a.push_back(s.a);
    if (s.b != Step::kNone && !left_b(k)) lone_b.push_back(s.b);
  }
  // Each reference effect is used once and the earliest free one wins. If x, y became y, x and the
  // alignment paired y, then x is left over on both sides and counts as moved.
  for (std::size_t j : lone_b)
    for (std::size_t i : lone_a)
      if (!reference_moved[i] && ra[i].effect == cb[j].effect) {
        reference_moved[i] = true;
        moved_from[j] = i;
        break;
      }

  // The result in the changed run's order, each effect of the reference that is gone where it was.
  for (std::size_t k = 0; k < order.size(); ++k) {
    const Step& s = order[k];
    if (s.equal) {
      result.effects.push_back({cb[s.b].effect, Verdict::kEqual, ra[s.a], cb[s.b], {}, {}, {}, 0});
      // Only the last matched effect can have been cut short by the limit, so only there may
      // frames be trimmed.
      compare_pair(result, result.effects.size() - 1, ra[s.a], cb[s.b], Verdict::kEqual,
                   k == last_pair && trim_a, k == last_pair && trim_b);
      continue;
    }
    if (left_a(k)) result.reference.not_compared += ra[s.a].count;
    if (left_b(k)) result.changed.not_compared += cb[s.b].count;
    // A moved effect is skipped here, as it is reported once, at its place in the changed run.
    if (s.a != Step::kNone && !left_a(k) && !reference_moved[s.a]) {
      result.effects.push_back({ra[s.a].effect, Verdict::kMissing, ra[s.a], {}, {}, {}, {}, 0});
      one_side_only(result, result.effects.size() - 1, ra[s.a], true);
    }
    if (s.b == Step::kNone || left_b(k)) continue;
    if (moved_from[s.b] != Step::kNone) {
      const Occurrence& was = ra[moved_from[s.b]];
      result.effects.push_back({cb[s.b].effect, Verdict::kMoved, was, cb[s.b], {}, {}, {}, 0});
      compare_pair(result, result.effects.size() - 1, was, cb[s.b], Verdict::kMoved);
    } else {
      result.effects.push_back({cb[s.b].effect, Verdict::kNew, {}, cb[s.b], {}, {}, {}, 0});
      one_side_only(result, result.effects.size() - 1, cb[s.b], false);
    }
  }
  result.rows = row_count_;
  return result;
}

}  // namespace diff
