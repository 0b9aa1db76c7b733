/*
 * Renders a finished comparison Result twice, as a text report and as one JSON document. Small
 * helpers phrase each kind of difference, effect_detail joins them by verdict, and both outputs
 * carry that same sentence, so a change to its wording shows in the report and in the JSON
 * "detail" field alike. Nothing is kept between calls, and stream errors are left to the caller.
 * The text report ends early for a stopped run, while the JSON writes all its fields and flags the
 * stop.
 */
#include "diff/diff_report.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <utility>
#include <nlohmann/json.hpp>

#include "compare/channel_names.h"
#include "compare/difference_report.h"
#include "app/display_name.h"
#include "sim/image/name_text.h"

namespace diff {
namespace {

// Channels named on an effect's line, each with its largest change; the rest are counted.
constexpr std::size_t kChannelsNamed = 3;

// The singular is used for exactly 1, so zero reads "0 frames".
std::string plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// to_string already writes the minus, so only the plus is added; zero gets no sign: "+1 cycle",
// "-3 cycles", "0 cycles".
std::string signed_cycles(std::int64_t cycles) {
  return (cycles > 0 ? "+" : "") + std::to_string(cycles) + (cycles == 1 || cycles == -1 ? " cycle" : " cycles");
}

// A drift in time, signed, in the unit that keeps it short: "+1.333 us", "-2.000 ms", "+0.406 s".
std::string signed_time(double seconds) {
  const double size = seconds < 0 ? -seconds : seconds;
  // The unit is picked by size without sign, so -0.002 becomes "-2.000 ms" just as 0.002 becomes
  // "+2.000 ms". Zero falls through to "+0.000 us".
  const auto [scale, unit] = size >= 1      ? std::pair{1.0, "s"}
                             : size >= 1e-3 ? std::pair{1e3, "ms"}
                                            : std::pair{1e6, "us"};
  char text[32];
  std::snprintf(text, sizeof text, "%+.3f %s", seconds * scale, unit);
  return text;
}

// The range includes both ends: first_index 10 with count 3 gives "frames 10 to 12". Expects a
// count of at least 1.
std::string frames_of(const Occurrence& o) {
  return o.count == 1 ? "frame " + std::to_string(o.first_index)
                      : "frames " + std::to_string(o.first_index) + " to " +
                            std::to_string(o.first_index + o.count - 1);
}

// Names the first channels in the order of v.channels, which is channel order, so those named are
// not necessarily the ones that changed most.
std::string values_detail(const Values& v, const sim::BoardProfile& board) {
  std::string text = plural(v.frames, "frame", "frames") + " of other values: ";
  for (std::size_t k = 0; k < v.channels.size() && k < kChannelsNamed; ++k) {
    const ChannelChange& c = v.channels[k];
    if (k) text += ", ";
    text += compare::channel_name(board, c.channel) + " " + std::to_string(c.reference) + " -> " +
            std::to_string(c.changed);
    // A channel's own count is given only when it differs from the total; without it, the channel
    // differs in every one of the counted frames.
    if (c.frames != v.frames) text += " (" + plural(c.frames, "frame", "frames") + ")";
  }
  // The test also keeps the unsigned subtraction from wrapping. With 5 channels, 3 are named and
  // the text adds "and 2 more channels".
  if (v.channels.size() > kChannelsNamed)
    text += " and " + plural(v.channels.size() - kChannelsNamed, "more channel", "more channels");
  // Paired frames can count as different with no channel listed, when only their kinds differ.
  if (v.channels.empty()) text += "the kind of frame";
  text += "; first at frame " + std::to_string(v.first_changed);
  // The two sides number the same pair differently once frames were inserted or removed before it,
  // so the reference's index is added only then.
  if (v.first_reference != v.first_changed)
    text += " (reference " + std::to_string(v.first_reference) + ")";
  return text;
}

// Returns an empty string when nothing was inserted or removed; content_detail relies on that to
// decide whether a separator is needed.
std::string edits_detail(const Edits& e) {
  std::string text;
  if (e.inserted)
    text += plural(e.inserted, "frame", "frames") + " inserted, first at frame " +
            std::to_string(e.first_inserted);
  if (e.removed) {
    if (!text.empty()) text += "; ";
    text += plural(e.removed, "frame", "frames") + " removed, first at reference frame " +
            std::to_string(e.first_removed);
  }
  return text;
}

// Call only with d.frames above zero: the other fields are zero by default and would read as a
// drift at frame 0.
std::string drift_detail(const Drift& d) {
  return "latches moved in " + plural(d.frames, "frame", "frames") + ": largest " +
         signed_cycles(d.largest_cycles) + " (" + signed_time(d.largest_s) + ") at frame " +
         std::to_string(d.largest_at) + ", typical " + signed_cycles(d.typical_cycles) +
         ", first at frame " + std::to_string(d.first_at);
}

// Takes a position counted from 0 and words it from 1: 0 gives "1st", 21 gives "22nd".
std::string ordinal(std::size_t position) {
  const std::size_t n = position + 1;
  // The teens must be tested before the last digit, or 11 would become "11st"; the modulo 100
  // covers 111 to 113 too.
  const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                       : n % 10 == 1                    ? "st"
                       : n % 10 == 2                    ? "nd"
                       : n % 10 == 3                    ? "rd"
                                                        : "th";
  return std::to_string(n) + suffix;
}

// What differs inside a pair of effects, whatever its verdict.
std::string content_detail(const EffectDiff& e, const sim::BoardProfile& board) {
  std::string text = edits_detail(e.edits);
  if (e.values.frames) text += (text.empty() ? "" : "; ") + values_detail(e.values, board);
  if (e.drift.frames) text += (text.empty() ? "" : "; ") + drift_detail(e.drift);
  return text;
}

// An absent side becomes JSON null, so the key is there for every effect.
nlohmann::json occurrence_json(const std::optional<Occurrence>& o) {
  if (!o) return nullptr;
  return {{"position", o->position}, {"first_frame", o->first_index}, {"frames", o->count},
          {"start_s", o->start_s},   {"end_s", o->end_s}};
}

}  // namespace

std::string effect_detail(const EffectDiff& e, const sim::BoardProfile& board) {
  // The verdict decides which side may be dereferenced: the reference for kMissing, the changed
  // run for kNew, both for kMoved.
  switch (e.verdict) {
    case Verdict::kEqual: return "";
    case Verdict::kMissing:
      return "only in the reference, " + frames_of(*e.reference) + " there";
    case Verdict::kNew: return "only in this run, " + frames_of(*e.changed);
    case Verdict::kMoved: {
      std::string text = ordinal(e.reference->position) + " effect in the reference, " +
                         ordinal(e.changed->position) + " here";
      const std::string content = content_detail(e, board);
      return text + (content.empty() ? ", its frames equal" : "; " + content);
    }
    // kTiming, kValues and kFrames share this, since content_detail goes by the counts and so also
    // tells of lesser differences beside the one that gave the verdict.
    default: return content_detail(e, board);
  }
}

void print_report(std::ostream& out, const Result& result, const sim::BoardProfile& board,
                  const Names& names, const Options& options) {
  out << "diff: " << boardsim::printable(sim::valid_utf8(names.reference)) << " -> "
      << boardsim::printable(sim::valid_utf8(names.changed))
      << " (";
  if (options.compare.timing)
    out << "values and timing, tolerance " << plural(options.compare.tolerance, "cycle", "cycles");
  else
    out << "values, timing not compared";
  out << ")\n";
  // Keyed by the enum, so the closing summary lists verdicts in their order of declaration.
  std::map<Verdict, std::size_t> counts;
  for (const EffectDiff& e : result.effects) {
    ++counts[e.verdict];
    const std::string name =
        boardsim::padded(boardsim::display_name(sim::valid_utf8(e.name)), boardsim::kNameColumn);
    // A missing effect has no changed side, so its reference count is shown; one of the two must
    // be set.
    const std::uint64_t frames = e.changed ? e.changed->count : e.reference->count;
    char head[96];
    // The string copy gives %s the terminating null that a string_view does not promise; the
    // temporary lives until the call returns.
    std::snprintf(head, sizeof head, " | %6" PRIu64 "  %-7s", frames,
                  std::string(verdict_name(e.verdict)).c_str());
    std::string line = " " + name + head;
    const std::string detail = effect_detail(e, board);
    // An equal effect has no detail, which leaves the verdict's padding at the end of the line for
    // the loop below to trim.
    if (!detail.empty()) line += "  " + detail;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << "\n";
  }
  // How each side ended, without its name a second time ("PATH: the run ended ...").
  const auto side = [&](const char* label, const std::string& name, const SideSummary& s) {
    std::string end = s.end;
    // rfind from position 0 tests for a prefix only. The 2 is the length of ": ", so for the name
    // "a.log" 7 characters go.
    if (end.rfind(name + ": ", 0) == 0) end.erase(0, name.size() + 2);
    out << label << boardsim::printable(sim::valid_utf8(name)) << ", "
        << plural(s.frames, "frame", "frames");
    if (s.not_compared)
      out << " (" << s.not_compared << " after the other side's time limit, not compared)";
    out << "; " << boardsim::printable(sim::valid_utf8(end)) << "\n";
  };
  side("reference: ", names.reference, result.reference);
  side("this run:  ", names.changed, result.changed);
  // Tested after both sides are printed, so a stopped run still shows how far each side got but
  // gets no overall verdict.
  if (result.stopped) {
    out << "stopped before the end: the runs are not compared\n";
    return;
  }
  // Each effect was counted under one verdict, so this cannot go below zero. Indexing adds a zero
  // entry when no effect is equal, which the loop below skips.
  const std::size_t differ = result.effects.size() - counts[Verdict::kEqual];
  if (differ == 0) {
    out << "equal: " << plural(result.effects.size(), "effect", "effects") << ", "
        << plural(result.changed.frames, "frame", "frames") << "\n";
    return;
  }
  out << "differs: " << differ << " of " << plural(result.effects.size(), "effect", "effects")
      << " (";
  bool first = true;
  for (const auto& [verdict, n] : counts) {
    if (verdict == Verdict::kEqual || n == 0) continue;
    out << (first ? "" : ", ") << n << " " << verdict_name(verdict);
    first = false;
  }
  out << ")\n";
}

void write_json(std::ostream& out, const Result& result, const sim::BoardProfile& board,
                const Names& names, const Options& options, const InjectedFaults* injected) {
  nlohmann::json effects = nlohmann::json::array();
  // String keys make this a JSON object; enum keys would turn it into an array of pairs. A verdict
  // that no effect has gets no key, so readers must take an absent one as zero.
  std::map<std::string, std::size_t> counts;
  for (const EffectDiff& e : result.effects) {
    ++counts[std::string(verdict_name(e.verdict))];
    nlohmann::json channels = nlohmann::json::array();
    // Every channel is listed here, not only the few that the detail text names.
    for (const ChannelChange& c : e.values.channels)
      channels.push_back({{"channel", c.channel},
                          {"name", compare::channel_name(board, c.channel)},
                          {"frames", c.frames},
                          {"reference", c.reference},
                          {"new", c.changed},
                          {"frame", c.at}});
    // Frame 0 is a valid index, so the "first" and "largest_frame" fields are null, not 0, when
    // their count is zero.
    nlohmann::json effect = {
        {"name", sim::valid_utf8(e.name)},
        {"verdict", verdict_name(e.verdict)},
        {"reference", occurrence_json(e.reference)},
        {"new", occurrence_json(e.changed)},
        {"row", e.row},
        {"detail", effect_detail(e, board)},
        {"inserted", e.edits.inserted},
        {"removed", e.edits.removed},
        {"first_inserted", e.edits.inserted ? nlohmann::json(e.edits.first_inserted) : nullptr},
        {"first_removed", e.edits.removed ? nlohmann::json(e.edits.first_removed) : nullptr},
        {"values",
         {{"frames", e.values.frames},
          {"first_frame", e.values.frames ? nlohmann::json(e.values.first_changed) : nullptr},
          {"first_reference_frame",
           e.values.frames ? nlohmann::json(e.values.first_reference) : nullptr},
          {"channels", channels}}},
        {"timing",
         {{"frames", e.drift.frames},
          {"largest_cycles", e.drift.largest_cycles},
          {"largest_s", e.drift.largest_s},
          {"largest_frame", e.drift.frames ? nlohmann::json(e.drift.largest_at) : nullptr},
          {"typical_cycles", e.drift.typical_cycles},
          {"first_frame", e.drift.frames ? nlohmann::json(e.drift.first_at) : nullptr}}}};
    effects.push_back(std::move(effect));
  }
  // Keeps the end text whole, including a leading name that the text report cuts off.
  auto side = [](const std::string& name, const SideSummary& s) {
    return nlohmann::json{{"name", sim::valid_utf8(name)},
                          {"frames", s.frames},
                          {"end", sim::valid_utf8(s.end)},
                          {"cut", s.cut},
                          {"not_compared", s.not_compared}};
  };
  nlohmann::json document = {
      {"equal", result.equal()},
      {"stopped", result.stopped},
      {"board", std::string(board.name)},
      {"timing_compared", options.compare.timing},
      {"timing_tolerance", options.compare.tolerance},
      {"reference", side(names.reference, result.reference)},
      {"new", side(names.changed, result.changed)},
      {"counts", counts},
      {"rows", result.rows},
      {"effects", effects}};
  // Without injected faults the "faults" key is left out altogether, not set to null.
  if (injected) {
    // Generic because the optionals hold both doubles and integers; both branches are made json so
    // that the conditional has one type.
    auto optional = [](const auto& v) { return v ? nlohmann::json(*v) : nlohmann::json(nullptr); };
    nlohmann::json faults = nlohmann::json::array();
    for (const InjectedFault& f : injected->faults)
      faults.push_back({{"fault", sim::valid_utf8(f.fault)},
                        {"seconds", optional(f.seconds)},
                        {"cycle", optional(f.cycle)},
                        {"frame", optional(f.frame)},
                        {"released_s", optional(f.released_s)}});
    nlohmann::json summary = nlohmann::json::array();
    for (const std::string& line : injected->summary) summary.push_back(sim::valid_utf8(line));
    document["faults"] = {{"injected", faults}, {"summary", summary}};
  }
  // dump throws on a string that is not valid UTF-8, hence the valid_utf8 calls on names, end
  // texts and fault texts above.
  out << document.dump(2) << "\n";
}

}  // namespace diff
