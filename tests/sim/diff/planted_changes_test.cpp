// Changes planted in a copy of the trio-effects golden log, each told as the class it is in the
// effect where it was planted, and every other effect equal; the text report and the JSON say the
// same.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "frame_log/frame_log.h"
#include "diff/diff_report.h"
#include "diff/show_diff.h"
#include "sim/board/board_profile.h"

namespace diff {
// Verdicts by name in failure messages.
void PrintTo(Verdict verdict, std::ostream* out) { *out << verdict_name(verdict); }
}  // namespace diff

namespace {

using Frames = std::vector<sim::FrameRecord>;

// The golden log is read into memory once per test, and small functions change copies of it:
// frames altered, added, removed, swapped or delayed at places that span_of() finds by effect
// name. Listed then feeds the reference and the changed frames to ShowDiff as if they came from a
// log or a run, and the tests check the verdict of each effect in the result. renumbered() must
// follow an edit that adds, drops or reorders frames, so that the indexes match the positions
// again. The later tests cover the two reports and the limits on frames and time.
Frames golden_show() {
  frame_log::FrameLog log(std::string(SOURCE_DIR) + "/tests/golden/trio-effects.jsonl.gz");
  Frames frames;
  while (auto f = log.next()) frames.push_back(std::move(*f));
  return frames;
}

// Frames given from memory, as a log or a run gives them.
class Listed : public compare::FrameSource {
 public:
  explicit Listed(Frames frames) : frames_(std::move(frames)) {}
  // The callback goes unused, since frames in memory are there at once and nothing has to be
  // waited for.
  std::optional<sim::FrameRecord> next(const std::function<bool()>&) override {
    if (at_ == frames_.size()) return std::nullopt;
    // Hands out a copy and moves on. A source can be read through once, so each diff needs new
    // ones.
    return frames_[at_++];
  }
  // at_ is the count of frames given, so after three this is "listed:3", the last one given, and
  // end() names the place after it, "listed:4".
  std::string here() const override { return "listed:" + std::to_string(at_); }
  std::string end() const override { return "listed:" + std::to_string(at_ + 1) + ": ends here"; }

 private:
  Frames frames_;
  std::size_t at_ = 0;
};

// Where `effect` starts in `frames`, and how many frames it has there.
std::pair<std::size_t, std::size_t> span_of(const Frames& frames, const std::string& effect) {
  // Finds the first play alone when an effect plays more than once. An effect that is not there
  // gives the size of the show and a count of 0.
  const auto first = std::find_if(frames.begin(), frames.end(),
                                  [&](const sim::FrameRecord& f) { return f.effect == effect; });
  // The search starts at the effect's first frame, so it stops where that play ends.
  const auto last = std::find_if(first, frames.end(),
                                 [&](const sim::FrameRecord& f) { return f.effect != effect; });
  return {static_cast<std::size_t>(first - frames.begin()),
          static_cast<std::size_t>(last - first)};
}

// Frames numbered again from 0, as a run that latched them would.
Frames renumbered(Frames frames) {
  // Dropping frame 5, for example, leaves the indexes 4 and 6 next to each other; numbering by
  // position closes the gap.
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i].index = i;
  return frames;
}

// Every frame from `from` on latched `cycles` later, as a longer pause there does.
Frames paused(Frames frames, std::size_t from, std::uint64_t cycles) {
  for (std::size_t i = from; i < frames.size(); ++i) {
    // Cycle and time are moved together, at 12 million cycles a second, so the two clocks of a
    // frame still agree: 6000 cycles are 0.0005 s.
    frames[i].cycle += cycles;
    frames[i].time_s += static_cast<double>(cycles) / 12e6;
  }
  return frames;
}

// One planted change: how to make both sides from the golden show, whether timing counts, and what
// must be found.
struct Planted {
  std::string what;
  std::function<Frames(const Frames&)> reference;  // from the golden show
  std::function<Frames(const Frames&)> changed;
  bool timing;
  // Effects are keyed by name, so one entry stands for one flagged play of that effect.
  std::map<std::string, diff::Verdict> expected;  // every other effect: equal
  // May be left empty when the verdicts say enough.
  std::function<void(const diff::Result&, const Frames& reference, const Frames& changed)> detail;
};

// Asks for the verdict as well as the name because an effect can play twice with different
// verdicts. The pointer leads into r and is good only as long as r is; null means no such effect.
const diff::EffectDiff* find(const diff::Result& r, const std::string& name,
                             diff::Verdict verdict) {
  for (const diff::EffectDiff& e : r.effects)
    if (e.name == name && e.verdict == verdict) return &e;
  return nullptr;
}

const sim::BoardProfile& trio() { return sim::profile(sim::BoardKind::kTrio); }

// The options are timing with a tolerance of 0 cycles, then no frame limit and no time limit. The
// sources are made here, so each call reads both sides from the start.
diff::Result diffed(const Frames& reference, const Frames& changed, bool timing) {
  Listed a(reference), b(changed);
  diff::ShowDiff d(trio(), {{timing, 0}, {}, {}});
  return d.run(a, b);
}

TEST(PlantedChanges, EachIsToldInItsEffectOnly) {
  const Frames show = golden_show();
  // Guards the offsets used below, such as the 250th frame of a breath, against a golden log that
  // was read short.
  ASSERT_GT(show.size(), 4000u);
  const auto same = [](const Frames& f) { return f; };
  const std::uint64_t kPause = 6000;  // half a millisecond at 12 MHz
  const std::vector<Planted> cases = {
      {"the same show", same, same, true, {}, {}},
      {"a pause in the green breath, timing compared", same,
       [&](const Frames& f) { return paused(f, span_of(f, "breath_fresh_Green").first + 100, kPause); },
       true, {{"breath_fresh_Green", diff::Verdict::kTiming}},
       [&](const diff::Result& r, const Frames&, const Frames& c) {
         const diff::EffectDiff* e = find(r, "breath_fresh_Green", diff::Verdict::kTiming);
         ASSERT_TRUE(e);
         const auto [first, count] = span_of(c, "breath_fresh_Green");
         // The pause begins at the effect's frame 100, so the frames before it are on time and the
         // rest are late. Later effects are just as late in the show but must be equal, so timing
         // has to be measured within an effect.
         EXPECT_EQ(e->drift.frames, count - 100);
         // The late frames are all late by the same amount, so the largest and the typical drift
         // are both the pause itself.
         EXPECT_EQ(e->drift.largest_cycles, static_cast<std::int64_t>(kPause));
         EXPECT_EQ(e->drift.typical_cycles, static_cast<std::int64_t>(kPause));
         EXPECT_EQ(e->drift.first_at, c[first + 100].index);
         // The allowed error is well below one cycle, which is about 8.3e-8 s.
         EXPECT_NEAR(e->drift.largest_s, 0.0005, 1e-8);
       }},
      {"the same pause, timing not compared", same,
       [&](const Frames& f) { return paused(f, span_of(f, "breath_fresh_Green").first + 100, kPause); },
       false, {}, {}},
      {"one level in the yellow breath", same,
       [&](Frames f) {
         // The green channels begin at 16, so LED 3 is channel 19, the number checked below.
         f[span_of(f, "breath_fresh_Yellow").first + 40].values[16 + 3] += 7;  // LED 3 green
         return f;
       },
       true, {{"breath_fresh_Yellow", diff::Verdict::kValues}},
       [&](const diff::Result& r, const Frames& a, const Frames&) {
         const diff::EffectDiff* e = find(r, "breath_fresh_Yellow", diff::Verdict::kValues);
         ASSERT_TRUE(e);
         // No frame was added or dropped, so this position is the same on both sides.
         const std::size_t at = span_of(a, "breath_fresh_Yellow").first + 40;
         EXPECT_EQ(e->values.frames, 1u);
         EXPECT_EQ(e->values.first_changed, a[at].index);
         ASSERT_EQ(e->values.channels.size(), 1u);
         EXPECT_EQ(e->values.channels[0].channel, 19u);
         // Changed minus reference keeps the sign: a rise of 7 must be told as plus 7.
         EXPECT_EQ(e->values.channels[0].changed - e->values.channels[0].reference, 7);
         EXPECT_NE(diff::effect_detail(*e, trio()).find("LED 3 green"), std::string::npos);
       }},
      {"one frame more in the blue breath", same,
       [&](Frames f) {
         const std::size_t at = span_of(f, "breath_fresh_Blue").first + 250;
         sim::FrameRecord extra = f[at];
         // A plain copy would equal its neighbour, and either of the two could pass for the added
         // one. With all channels at 77 the added frame stands out, so its index can be checked.
         extra.values.assign(extra.values.size(), 77);
         f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), extra);
         return renumbered(f);
       },
       false, {{"breath_fresh_Blue", diff::Verdict::kFrames}},
       [&](const diff::Result& r, const Frames&, const Frames& c) {
         const diff::EffectDiff* e = find(r, "breath_fresh_Blue", diff::Verdict::kFrames);
         ASSERT_TRUE(e);
         EXPECT_EQ(e->edits.inserted, 1u);
         EXPECT_EQ(e->edits.removed, 0u);
         EXPECT_EQ(e->values.frames, 0u) << "the frames after it are lined up, not different";
         // The added frame exists on the changed side alone, so its index is looked up in c.
         EXPECT_EQ(e->edits.first_inserted, c[span_of(c, "breath_fresh_Blue").first + 250].index);
       }},
      {"one frame less in the red chase", same,
       [&](Frames f) {
         f.erase(f.begin() + static_cast<std::ptrdiff_t>(span_of(f, "ChasingEffect_Red").first + 5));
         return renumbered(f);
       },
       false, {{"ChasingEffect_Red", diff::Verdict::kFrames}},
       [&](const diff::Result& r, const Frames& a, const Frames&) {
         const diff::EffectDiff* e = find(r, "ChasingEffect_Red", diff::Verdict::kFrames);
         ASSERT_TRUE(e);
         EXPECT_EQ(e->edits.removed, 1u);
         EXPECT_EQ(e->edits.inserted, 0u);
         // The dropped frame is left only in the reference, so its index comes from a.
         EXPECT_EQ(e->edits.first_removed, a[span_of(a, "ChasingEffect_Red").first + 5].index);
       }},
      {"the blue and the custom chase swapped", same,
       [&](Frames f) {
         const auto [blue, n] = span_of(f, "ChasingEffect_Blue");
         const auto [custom, m] = span_of(f, "ChasingEffect_Custom");
         // The rebuilding below takes the range from blue to custom as the whole blue chase, which
         // is right only if the two chases touch.
         EXPECT_EQ(custom, blue + n);
         Frames swapped(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(blue));
         swapped.insert(swapped.end(), f.begin() + static_cast<std::ptrdiff_t>(custom),
                        f.begin() + static_cast<std::ptrdiff_t>(custom + m));
         swapped.insert(swapped.end(), f.begin() + static_cast<std::ptrdiff_t>(blue),
                        f.begin() + static_cast<std::ptrdiff_t>(custom));
         swapped.insert(swapped.end(), f.begin() + static_cast<std::ptrdiff_t>(custom + m), f.end());
         // The swapped frames keep their old cycles, so the clock runs backwards in places; timing
         // is left out of this case.
         return renumbered(swapped);
       },
       false, {{"ChasingEffect_Blue", diff::Verdict::kMoved}},
       [&](const diff::Result& r, const Frames&, const Frames&) {
         // One move explains the swap: the blue chase is told as moved, and the custom chase must
         // be equal.
         const diff::EffectDiff* e = find(r, "ChasingEffect_Blue", diff::Verdict::kMoved);
         ASSERT_TRUE(e);
         EXPECT_EQ(e->changed->position, e->reference->position + 1);
         // The counts are unsigned and cannot cancel out, so a sum of 0 means that each of them is
         // 0.
         EXPECT_EQ(e->values.frames + e->edits.inserted + e->edits.removed, 0u)
             << "its frames are the same";
       }},
      {"a reference cut in the pink breath",
       [&](const Frames& f) {
         // Keeps everything before the pink breath and its first 200 frames. The effects after it
         // then have no reference at all and must be new, while pink itself is on both sides with
         // different counts.
         return Frames(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(span_of(f, "breath_fresh_Pink").first + 200));
       },
       same, false,
       {{"breath_fresh_Pink", diff::Verdict::kFrames},
        {"breath_fresh_Teal", diff::Verdict::kNew},
        {"breath_fresh_White", diff::Verdict::kNew},
        {"breath_fresh_BreathingWithCorlorChanging", diff::Verdict::kNew},
        {"ChasingEffect_Red", diff::Verdict::kNew},
        {"ChasingEffect_Green", diff::Verdict::kNew},
        {"ChasingEffect_Blue", diff::Verdict::kNew},
        {"ChasingEffect_Custom", diff::Verdict::kNew},
        {"ChasingEffect_Wait", diff::Verdict::kNew}},
       [&](const diff::Result& r, const Frames&, const Frames& c) {
         const diff::EffectDiff* e = find(r, "breath_fresh_Pink", diff::Verdict::kFrames);
         ASSERT_TRUE(e);
         // All of pink beyond the 200 kept frames counts as inserted, beginning with the one at
         // offset 200.
         EXPECT_EQ(e->edits.inserted, span_of(c, "breath_fresh_Pink").second - 200);
         EXPECT_EQ(e->edits.first_inserted, c[span_of(c, "breath_fresh_Pink").first + 200].index);
       }},
      {"a reference with a red breath appended",
       [&](Frames f) {
         const auto [red, n] = span_of(f, "breath_fresh_Red");
         // The breath is copied out first, because inserting a vector's own range into itself is
         // not allowed: growing it can move the frames being read.
         Frames more(f.begin() + static_cast<std::ptrdiff_t>(red),
                     f.begin() + static_cast<std::ptrdiff_t>(red + n));
         f.insert(f.end(), more.begin(), more.end());
         return renumbered(f);
       },
       same, true, {{"breath_fresh_Red", diff::Verdict::kMissing}},
       [&](const diff::Result& r, const Frames&, const Frames&) {
         // The golden show has 14 effects, and the appended breath makes 15.
         ASSERT_EQ(r.effects.size(), 15u);
         // The changed side has a single red breath, which must be paired with the first of the
         // reference's two. Pairing it with the last would leave the wrong one missing.
         EXPECT_EQ(r.effects.front().verdict, diff::Verdict::kEqual) << "the first red breath";
         EXPECT_EQ(r.effects.back().name, "breath_fresh_Red");
         EXPECT_EQ(r.effects.back().verdict, diff::Verdict::kMissing) << "the appended one";
       }},
  };
  for (const Planted& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides start from the untouched show, so one case leaves nothing behind for the next.
    const Frames reference = c.reference(show), changed = c.changed(show);
    const diff::Result r = diffed(reference, changed, c.timing);
    ASSERT_FALSE(r.effects.empty());
    std::size_t flagged = 0;
    for (const diff::EffectDiff& e : r.effects) {
      // An effect that plays twice (the appended breath) is flagged in one of its plays.
      const auto want = c.expected.find(e.name);
      // A verdict other than the expected one falls through to the check for equal and fails there
      // with its detail.
      if (want != c.expected.end() && want->second == e.verdict) {
        ++flagged;
        continue;
      }
      EXPECT_EQ(e.verdict, diff::Verdict::kEqual) << e.name << ": " << diff::effect_detail(e, trio());
    }
    // The loop alone would pass if a planted change were told as equal; the count catches that.
    EXPECT_EQ(flagged, c.expected.size()) << "each planted change is found where it was planted";
    EXPECT_EQ(r.equal(), c.expected.empty());
    // Calling an empty std::function throws, so cases without a detail are passed over here.
    if (c.detail) c.detail(r, reference, changed);
  }
}

// The JSON and the text report say the same of every effect: its name, its frame count, its
// verdict and what differs.
TEST(PlantedChanges, JsonAgreesWithTheTextReport) {
  Frames changed = golden_show();
  // Changes a value first, then drops a frame, then adds a pause. The effect's place is looked up
  // anew for each step, so the dropped frame does not throw off the pause after it.
  changed[span_of(changed, "ChasingEffect_Green").first + 3].values[17] += 1;
  changed.erase(changed.begin() + static_cast<std::ptrdiff_t>(span_of(changed, "breath_fresh_Teal").first + 9));
  // 500 cycles are above the tolerance of 100 set below, so the pause still counts as a timing
  // difference.
  changed = paused(renumbered(changed), span_of(changed, "breath_fresh_White").first + 1, 500);
  Listed a(golden_show()), b(changed);
  const diff::Options options{{true, 100}, {}, {}};
  diff::ShowDiff d(trio(), options);
  const diff::Result r = d.run(a, b);
  const diff::Names names{"golden.jsonl.gz", "changed.jsonl"};
  std::ostringstream text, json;
  diff::print_report(text, r, trio(), names, options);
  diff::write_json(json, r, trio(), names, options);
  const nlohmann::json document = nlohmann::json::parse(json.str());

  std::vector<std::string> lines;
  std::istringstream in(text.str());
  for (std::string line; std::getline(in, line);)
    if (line.find(" | ") != std::string::npos) lines.push_back(line);
  // The text lines and the JSON effects are paired by index from here on, so their number must
  // agree first.
  ASSERT_EQ(lines.size(), document["effects"].size());
  std::map<std::string, int> verdicts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const nlohmann::json& e = document["effects"][i];
    SCOPED_TRACE(lines[i]);
    std::istringstream line(lines[i]);
    std::string name, bar, verdict;
    std::uint64_t frames = 0;
    line >> name >> bar >> frames >> verdict;
    std::string detail;
    // Skips the blanks after the verdict and takes the rest of the line. With nothing left there,
    // the read fails and detail stays empty.
    std::getline(line >> std::ws, detail);
    EXPECT_EQ(name, e["name"]);
    // Both reports count an effect's frames on the new side and fall back to the reference when
    // the new side lacks it.
    EXPECT_EQ(frames, (e["new"].is_null() ? e["reference"] : e["new"])["frames"]);
    EXPECT_EQ(verdict, e["verdict"]);
    EXPECT_EQ(detail, e["detail"]);
    ++verdicts[verdict];
  }
  EXPECT_EQ(verdicts["values"], 1);
  EXPECT_EQ(verdicts["frames"], 1);
  EXPECT_EQ(verdicts["timing"], 1);
  // Goes through the verdicts seen in the text, equal among them, so the JSON's totals are checked
  // against counted lines.
  for (const auto& [verdict, n] : verdicts) EXPECT_EQ(document["counts"][verdict], n) << verdict;
  EXPECT_FALSE(document["equal"].get<bool>());
  EXPECT_NE(text.str().find("differs: 3 of 14 effects"), std::string::npos) << text.str();
  EXPECT_EQ(document["timing_tolerance"], 100);
}

// A cut of each side at a frame limit compares what both have up to it.
TEST(PlantedChanges, AFrameLimitCutsBothSides) {
  Frames changed = golden_show();
  const std::size_t late = span_of(changed, "ChasingEffect_Red").first;
  changed[late].values[0] += 1;
  // Frames count from 0, so a limit of late takes frames 0 to late - 1 and just misses the changed
  // one, while late + 1 takes it in as the last.
  for (std::uint64_t limit : {std::uint64_t{late}, std::uint64_t{late + 1}}) {
    SCOPED_TRACE(limit);
    Listed a(golden_show()), b(changed);
    diff::ShowDiff d(trio(), {{false, 0}, limit, {}});
    const diff::Result r = d.run(a, b);
    EXPECT_EQ(r.reference.frames, limit);
    EXPECT_EQ(r.changed.frames, limit);
    // Both sides have frames left beyond the limit, so both must say they were cut, even where the
    // result is equal.
    EXPECT_TRUE(r.reference.cut && r.changed.cut);
    EXPECT_EQ(r.equal(), limit == late) << "the changed frame is the limit's last or beyond it";
  }
}

// At a time limit, a frame one side latched just before it and the other just after is not a
// difference; a side that ended on its own before the limit is.
TEST(PlantedChanges, ATimeLimitCutsBothSidesWhereEachStands) {
  const Frames show = golden_show();
  // An offset of 30 leaves frames of the same breath before this one, which the delay below starts
  // from.
  const std::size_t last = span_of(show, "breath_fresh_Yellow").first + 30;
  // A millisecond later from a few frames before it: its last frame falls after the limit.
  const Frames later = paused(show, last - 3, 12'000);
  // The limit lies 0.1 ms after the frame in the original show. The delay of 12,000 cycles is 1
  // ms, which carries the same frame about 0.9 ms past it.
  const double limit = show[last].time_s + 1e-4;
  ASSERT_GT(later[last].time_s, limit);
  // Only one frame may fall between the two sides, so the one before it must still be within the
  // limit after the delay.
  ASSERT_LT(later[last - 1].time_s, limit);
  // Holds the frames before last and then ends by itself, so the frame at last has no partner
  // although the limit has not been reached.
  const Frames ended_early(show.begin(), show.begin() + static_cast<std::ptrdiff_t>(last));
  const struct {
    std::string what;
    Frames changed;
    bool equal;
    std::uint64_t not_compared;
  } cases[] = {{"the changed run latched it after the limit", later, true, 1},
               {"the changed run ended before it", ended_early, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Listed a(show), b(c.changed);
    diff::ShowDiff d(trio(), {{false, 0}, {}, limit});
    const diff::Result r = d.run(a, b);
    // In both cases the reference gives the frames 0 to last, so what differs is how its final
    // frame is judged.
    EXPECT_EQ(r.reference.frames, last + 1);
    EXPECT_EQ(r.equal(), c.equal);
    // A frame whose partner lies beyond the limit is set aside and counted here. When the other
    // side simply ended, that frame is a difference and the count stays 0.
    EXPECT_EQ(r.reference.not_compared, c.not_compared);
    EXPECT_EQ(r.changed.not_compared, 0u);
  }
}

}  // namespace
